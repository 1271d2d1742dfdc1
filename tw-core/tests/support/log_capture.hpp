// The messages a log domain writes while an object of this type lives, for behaviour that shows
// only in the log. GLib and GTK log structured messages, which pass the writer and never a
// g_log_set_handler handler.
#pragma once

#include <glib.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

class LogCapture {
 public:
  LogCapture(std::string domain, GLogLevelFlags levels) : domain_(std::move(domain)), levels_(levels) {
    // A process takes one writer: it is put in once and records for whichever object is alive.
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(&write, nullptr, nullptr); });
    std::lock_guard lock(mutex());
    active() = this;
  }
  ~LogCapture() {
    std::lock_guard lock(mutex());
    active() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages seen so far that hold `part`.
  std::vector<std::string> holding(const std::string& part) const {
    std::lock_guard lock(mutex());
    std::vector<std::string> out;
    for (const std::string& m : seen_)
      if (m.find(part) != std::string::npos) out.push_back(m);
    return out;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static LogCapture*& active() {
    static LogCapture* a = nullptr;
    return a;
  }
  static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
    {
      std::string domain, message;
      for (gsize i = 0; i < n_fields; ++i) {
        const std::string key = fields[i].key;
        const std::string value = fields[i].length < 0 ? static_cast<const char*>(fields[i].value)
                                                       : std::string(static_cast<const char*>(fields[i].value),
                                                                     std::size_t(fields[i].length));
        if (key == "GLIB_DOMAIN") domain = value;
        else if (key == "MESSAGE") message = value;
      }
      std::lock_guard lock(mutex());
      if (active() != nullptr && (level & active()->levels_) != 0 && domain == active()->domain_)
        active()->seen_.push_back(message);
    }
    return g_log_writer_default(level, fields, n_fields, nullptr);
  }

  std::string domain_;
  GLogLevelFlags levels_;
  std::vector<std::string> seen_;
};

}  // namespace tw::test
