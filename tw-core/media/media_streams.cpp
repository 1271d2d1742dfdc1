/*
 * Collects facts about audio and video streams through GStreamer and hands them to
 * fill_stream_facts. read_media_streams asks the discoverer first; when that reports no audio or
 * video stream, it builds a pipeline that parses the file without decoding it. Both ways end in a
 * StreamFacts with tags from media_tags_of. The discoverer reports through a private main loop on
 * the calling thread, while the pipeline's pad handlers can run on streaming threads and share a
 * locked caps list with the caller. Both waits have time limits, and without a result the record
 * stays unchanged.
 */
#include "tw-core/media/media_streams.hpp"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <memory>
#include <mutex>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/media/stream_facts.hpp"

namespace tw {

namespace {

constexpr GstClockTime kDiscoverTimeout = 4 * GST_SECOND;
constexpr gint64 kPipelineWaitUs = 4 * G_USEC_PER_SEC;
constexpr GstClockTime kAfterPausedWait = 300 * GST_MSECOND;

void collect_text_tag(const GstTagList* list, const gchar* tag, gpointer data) {
  // The test comes before texts[tag], since that lookup creates an entry: tags of other types
  // leave none.
  if (gst_tag_get_type(tag) != G_TYPE_STRING) return;
  auto& texts = static_cast<MediaTags*>(data)->texts[tag];
  const guint count = gst_tag_list_get_tag_size(list, tag);
  for (guint i = 0; i < count; ++i) {
    const gchar* value = nullptr;
    if (gst_tag_list_peek_string_index(list, tag, i, &value) && value != nullptr) texts.emplace_back(value);
  }
}

std::optional<std::uint32_t> uint_tag(const GstTagList* list, const char* tag) {
  guint value = 0;
  if (!gst_tag_list_get_uint(list, tag, &value)) return std::nullopt;
  return value;
}

std::optional<MediaTags> media_tags_of(const GstTagList* list) {
  if (list == nullptr || gst_tag_list_is_empty(list)) return std::nullopt;
  MediaTags tags;
  gst_tag_list_foreach(list, collect_text_tag, &tags);
  tags.track = uint_tag(list, GST_TAG_TRACK_NUMBER);
  tags.user_rating = uint_tag(list, GST_TAG_USER_RATING);
  tags.bitrate = uint_tag(list, GST_TAG_BITRATE);
  tags.nominal_bitrate = uint_tag(list, GST_TAG_NOMINAL_BITRATE);
  GstDateTime* when = nullptr;
  if (gst_tag_list_get_date_time(list, GST_TAG_DATE_TIME, &when) && when != nullptr) {
    // A GstDateTime may hold a time without a year. The getter hands over a reference, so it is
    // released whether or not a year was taken.
    if (gst_date_time_has_year(when)) tags.datetime_year = gst_date_time_get_year(when);
    gst_date_time_unref(when);
  }
  GDate* date = nullptr;
  if (gst_tag_list_get_date(list, GST_TAG_DATE, &date) && date != nullptr) {
    // g_date_get_year demands a valid date, so the check must come first.
    if (g_date_valid(date)) tags.date_year = g_date_get_year(date);
    g_date_free(date);
  }
  return tags;
}

std::optional<std::uint32_t> nonzero(std::uint64_t v) { return v == 0 ? std::nullopt : first_rate({v}); }

// The discoverer's answer, or none when it found neither audio nor video.
Ref<GstDiscovererInfo> discover(const std::string& uri) {
  struct Run {
    GMainLoop* loop = nullptr;
    GstDiscovererInfo* kept = nullptr;
  } run;
  GMainContext* context = g_main_context_new();
  // The discoverer attaches to the thread-default context when started, so the push must come
  // before the start and the loop must run on that same context; otherwise the signals would not
  // be delivered here.
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  if (GstDiscoverer* discoverer = gst_discoverer_new(kDiscoverTimeout, &error)) {
    run.loop = g_main_loop_new(context, FALSE);
    g_signal_connect(discoverer, "discovered",
                     G_CALLBACK(+[](GstDiscoverer*, GstDiscovererInfo* info, GError*, gpointer data) {
                       auto* r = static_cast<Run*>(data);
                       GList* audio = gst_discoverer_info_get_audio_streams(info);
                       GList* video = gst_discoverer_info_get_video_streams(info);
                       // The error argument is not consulted: a result that lists a stream is kept
                       // even if discovery also reported a problem. The extra reference keeps info
                       // alive after the signal returns.
                       if (audio != nullptr || video != nullptr) {
                         if (r->kept != nullptr) gst_discoverer_info_unref(r->kept);
                         r->kept = GST_DISCOVERER_INFO(g_object_ref(info));
                       }
                       gst_discoverer_stream_info_list_free(audio);
                       gst_discoverer_stream_info_list_free(video);
                     }),
                     &run);
    g_signal_connect(discoverer, "finished",
                     G_CALLBACK(+[](GstDiscoverer*, gpointer data) { g_main_loop_quit(static_cast<Run*>(data)->loop); }),
                     &run);
    gst_discoverer_start(discoverer);
    // When the URI cannot be queued the loop is skipped, since it ends only through the finished
    // signal.
    if (gst_discoverer_discover_uri_async(discoverer, uri.c_str())) g_main_loop_run(run.loop);
    gst_discoverer_stop(discoverer);
    g_main_loop_unref(run.loop);
    g_object_unref(discoverer);
  } else {
    g_clear_error(&error);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return adopt(run.kept);
}

StreamFacts facts_of_info(GstDiscovererInfo* info) {
  StreamFacts facts;
  GList* videos = gst_discoverer_info_get_video_streams(info);
  for (GList* l = videos; l != nullptr; l = l->next) {
    auto* v = GST_DISCOVERER_VIDEO_INFO(l->data);
    // Cover art is listed as a video stream too, so still images are passed over and the first
    // moving one is taken.
    if (gst_discoverer_video_info_is_image(v)) continue;
    VideoFacts video;
    video.frame_rate = reduced_frame_rate(gst_discoverer_video_info_get_framerate_num(v),
                                          gst_discoverer_video_info_get_framerate_denom(v));
    video.width = nonzero(gst_discoverer_video_info_get_width(v));
    video.height = nonzero(gst_discoverer_video_info_get_height(v));
    video.bitrate = first_rate({gst_discoverer_video_info_get_bitrate(v), gst_discoverer_video_info_get_max_bitrate(v)});
    facts.video = video;
    break;
  }
  gst_discoverer_stream_info_list_free(videos);
  GList* audios = gst_discoverer_info_get_audio_streams(info);
  if (audios != nullptr) {
    auto* a = GST_DISCOVERER_AUDIO_INFO(audios->data);
    AudioFacts audio;
    audio.sample_rate = nonzero(gst_discoverer_audio_info_get_sample_rate(a));
    audio.channels = nonzero(gst_discoverer_audio_info_get_channels(a));
    audio.bitrate = first_rate({gst_discoverer_audio_info_get_bitrate(a), gst_discoverer_audio_info_get_max_bitrate(a)});
    if (!audio.bitrate) {
      const GstTagList* own = gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(a));
      guint rate = 0;
      if (own != nullptr && gst_tag_list_get_uint(own, GST_TAG_BITRATE, &rate)) audio.bitrate = nonzero(rate);
      else if (own != nullptr && gst_tag_list_get_uint(own, GST_TAG_NOMINAL_BITRATE, &rate)) audio.bitrate = nonzero(rate);
    }
    facts.audio = audio;
  }
  gst_discoverer_stream_info_list_free(audios);
  facts.duration = gst_discoverer_info_get_duration(info);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  facts.tags = media_tags_of(gst_discoverer_info_get_tags(info));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return facts;
}

struct CapsUnref {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using CapsRef = std::unique_ptr<GstCaps, CapsUnref>;

// What the parser's pads carry, shared with GStreamer's streaming threads.
struct SeenCaps {
  // Guards caps, which sink_parsed_pads appends to while the pipeline runs and
  // parse_without_decoding takes at the end.
  std::mutex lock;
  std::vector<CapsRef> caps;
};

// The weak reference keeps a handler from holding its target alive: a strong one to the pipeline,
// stored in a handler of its own child, would form a cycle. seen is borrowed and must outlive the
// handlers.
struct PadHandlerData {
  GWeakRef target;  // the parser, or the pipeline
  SeenCaps* seen = nullptr;
};

// GLib calls this when the handler's closure goes away. The weak reference is cleared before the
// memory is freed, because GLib keeps track of its address.
void free_handler_data(gpointer data, GClosure*) {
  auto* d = static_cast<PadHandlerData*>(data);
  g_weak_ref_clear(&d->target);
  delete d;
}

PadHandlerData* handler_data(GstElement* target, SeenCaps* seen) {
  auto* d = new PadHandlerData;
  g_weak_ref_init(&d->target, target);
  d->seen = seen;
  return d;
}

// Joins each new pad of the source to the parser while the parser's input is free.
void link_source_pad_to_parser(GstElement*, GstPad* pad, gpointer data) {
  // g_weak_ref_get gives a strong reference or null, so the parser stays alive until the unref at
  // the end.
  auto* parser = static_cast<GstElement*>(g_weak_ref_get(&static_cast<PadHandlerData*>(data)->target));
  if (parser == nullptr) return;
  if (GstPad* sink = gst_element_get_static_pad(parser, "sink")) {
    if (!gst_pad_is_linked(sink)) (void)gst_pad_link(pad, sink);
    gst_object_unref(sink);
  }
  gst_object_unref(parser);
}

// Records each parsed stream's caps and ends the stream in a sink that throws it away.
void sink_parsed_pads(GstElement*, GstPad* pad, gpointer data) {
  auto* d = static_cast<PadHandlerData*>(data);
  auto* bin = static_cast<GstElement*>(g_weak_ref_get(&d->target));
  if (bin == nullptr) return;
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    std::lock_guard hold(d->seen->lock);
    d->seen->caps.emplace_back(caps);
  }
  if (GstElement* sink = gst_element_factory_make("fakesink", nullptr)) {
    g_object_set(sink, "sync", FALSE, nullptr);
    // A new element starts in the NULL state and would refuse data, so it is raised to the bin's
    // state before the pad is linked to it.
    if (gst_bin_add(GST_BIN(bin), sink)) {
      (void)gst_element_sync_state_with_parent(sink);
      if (GstPad* input = gst_element_get_static_pad(sink, "sink")) {
        (void)gst_pad_link(pad, input);
        gst_object_unref(input);
      }
    }
  }
  gst_object_unref(bin);
}

void merge_tags(GstMessage* message, GstTagList* collected) {
  GstTagList* tags = nullptr;
  gst_message_parse_tag(message, &tags);
  if (tags != nullptr) {
    // KEEP lets the first value of a tag stand: later messages add only tags that collected lacks.
    gst_tag_list_insert(collected, tags, GST_TAG_MERGE_KEEP);
    gst_tag_list_unref(tags);
  }
}

void wait_on_bus(GstBus* bus, GstTagList* collected) {
  // One deadline covers all messages, so steady traffic cannot extend this wait: after 1.5 seconds
  // 2500000 microseconds are left, passed on as 2500000000 nanoseconds.
  const gint64 deadline = g_get_monotonic_time() + kPipelineWaitUs;
  while (true) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return;
    GstMessage* message = gst_bus_timed_pop(bus, GstClockTime(left) * GST_USECOND);
    if (message == nullptr) return;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_TAG) merge_tags(message, collected);
    gst_message_unref(message);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) return;
    if (type == GST_MESSAGE_ASYNC_DONE) {
      // 300 ms becomes 300000 microseconds. This window replaces the first deadline, so a pipeline
      // ready after 3.9 seconds is listened to until 4.2. Inside it tags alone matter; an end or
      // error message does not cut it short.
      const gint64 late = g_get_monotonic_time() + gint64(kAfterPausedWait / GST_USECOND);
      while (true) {
        const gint64 rest = late - g_get_monotonic_time();
        if (rest <= 0) return;
        GstMessage* more = gst_bus_timed_pop(bus, GstClockTime(rest) * GST_USECOND);
        if (more == nullptr) return;
        if (GST_MESSAGE_TYPE(more) == GST_MESSAGE_TAG) merge_tags(more, collected);
        gst_message_unref(more);
      }
    }
  }
}

// The parsing pipeline's facts; none when it found no audio or video stream.
std::optional<StreamFacts> parse_without_decoding(const std::string& uri) {
  GstElement* source = gst_element_factory_make("urisourcebin", nullptr);
  GstElement* parser = gst_element_factory_make("parsebin", nullptr);
  if (source == nullptr || parser == nullptr) {
    if (source) gst_object_unref(source);
    if (parser) gst_object_unref(parser);
    return std::nullopt;
  }
  g_object_set(source, "uri", uri.c_str(), nullptr);
  GstElement* pipeline = gst_pipeline_new(nullptr);
  if (!gst_bin_add(GST_BIN(pipeline), source)) {
    // The parser is not in the pipeline yet, so it needs its own unref. Once added, an element
    // belongs to the pipeline and goes with it.
    gst_object_unref(parser);
    gst_object_unref(pipeline);
    return std::nullopt;
  }
  if (!gst_bin_add(GST_BIN(pipeline), parser)) {
    gst_object_unref(pipeline);
    return std::nullopt;
  }
  // Lives in this frame and is used by the handlers through a pointer, so the pipeline must be
  // stopped before this function returns.
  SeenCaps seen;
  // Both handlers are connected before the state change, since pads can appear as soon as the
  // elements start.
  g_signal_connect_data(source, "pad-added", G_CALLBACK(link_source_pad_to_parser), handler_data(parser, &seen),
                        free_handler_data, GConnectFlags(0));
  g_signal_connect_data(parser, "pad-added", G_CALLBACK(sink_parsed_pads), handler_data(pipeline, &seen),
                        free_handler_data, GConnectFlags(0));
  GstTagList* collected = gst_tag_list_new_empty();
  GstBus* bus = gst_element_get_bus(pipeline);
  if (bus != nullptr && gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE)
    wait_on_bus(bus, collected);
  StreamFacts facts;
  gint64 duration = 0;
  // Asked before the switch to NULL, after which the elements no longer know the duration.
  if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration)) facts.duration = std::uint64_t(duration);
  // Going to NULL stops the streaming threads, so no handler adds caps after this, and it is
  // required before the last unref.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (bus) gst_object_unref(bus);
  facts.tags = media_tags_of(collected);
  gst_tag_list_unref(collected);

  std::vector<CapsRef> caps;
  {
    std::lock_guard hold(seen.lock);
    caps = std::move(seen.caps);
  }
  gst_object_unref(pipeline);  // the handlers' data goes with the elements
  for (const CapsRef& c : caps) {
    // Empty caps and ANY caps have no structure to ask for.
    if (gst_caps_get_size(c.get()) == 0) continue;
    const GstStructure* s = gst_caps_get_structure(c.get(), 0);
    const std::string_view name = gst_structure_get_name(s);
    auto positive = [&](const char* field) -> std::optional<std::uint32_t> {
      gint v = 0;
      if (!gst_structure_get_int(s, field, &v) || v <= 0) return std::nullopt;
      return std::uint32_t(v);
    };
    // "video/" has 6 characters, so a longer name has a subtype, as in video/x-h264. The first
    // stream of each sort is kept.
    if (name.starts_with("video/") && name.size() > 6) {
      if (facts.video) continue;
      VideoFacts video;
      gint num = 0;
      gint den = 0;
      if (gst_structure_get_fraction(s, "framerate", &num, &den)) video.frame_rate = reduced_frame_rate(num, den);
      video.width = positive("width");
      video.height = positive("height");
      facts.video = video;
    } else if (name.starts_with("audio/") && name.size() > 6) {
      if (facts.audio) continue;
      AudioFacts audio;
      audio.sample_rate = positive("rate");
      audio.channels = positive("channels");
      facts.audio = audio;
    }
  }
  if (!facts.video && !facts.audio) return std::nullopt;
  return facts;
}

}  // namespace

void read_media_streams(const std::string& uri, std::optional<std::uint64_t> size, MediaDetails& record) {
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    g_clear_error(&error);
    return;
  }
  std::optional<StreamFacts> facts;
  if (Ref<GstDiscovererInfo> info = discover(uri)) facts = facts_of_info(info.get());
  else facts = parse_without_decoding(uri);
  if (facts) fill_stream_facts(*facts, size, record);
}

}  // namespace tw
