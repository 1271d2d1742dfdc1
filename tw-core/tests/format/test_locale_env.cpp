// The number style and date formats come from the locale variables of the process, read once.
#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tw {
namespace {

std::string run_probe(const std::map<std::string, std::string>& vars) {
  const char* build_root = std::getenv("TW_BUILD_ROOT");
  std::string probe =
      std::string(build_root != nullptr ? build_root : ".") + "/tw-core/tests/format/format-probe";
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "TZ=UTC"};
  for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
  std::vector<gchar*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  gchar* argv[] = {probe.data(), nullptr};
  gchar* out = nullptr;
  gint status = -1;
  if (!g_spawn_sync(nullptr, argv, envp.data(), G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                    &out, nullptr, &status, nullptr))
    return "probe did not start";
  std::string result = out;
  g_free(out);
  return result;
}

TEST(LocaleVariables, ChooseNumberStyleAndDateFormats) {
  struct Case {
    std::map<std::string, std::string> vars;
    const char* expected;
  };
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}},
       "kb=1,205,633\u00a0KB\ndate=%-m/%-d/%Y\ntime=%-I:%M:%S %p\nampm=1\n"},
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}},
       "kb=1.205.633\u00a0KB\ndate=%d.%m.%Y\ntime=%H:%M:%S\nampm=1\n"},
      // LC_NUMERIC picks the number style; LC_TIME the dates.
      {{{"LC_NUMERIC", "pl_PL.UTF-8"}, {"LC_TIME", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}},
       "kb=1\u00a0205\u00a0633\u00a0KB\ndate=%Y年%m月%d日\ntime=%H時%M分%S秒\nampm=1\n"},
      // Empty and undecodable values are passed over (the C library refuses the whole
      // locale for the undecodable one, so its dates are those of C).
      {{{"LC_ALL", ""}, {"LC_NUMERIC", "\xff"}, {"LANG", "de_DE.UTF-8"}},
       "kb=1.205.633\u00a0KB\ndate=%m/%d/%Y\ntime=%H:%M:%S\nampm=1\n"},
      {{{"LC_ALL", ""}, {"LC_TIME", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}},
       "kb=1\u202f205\u202f633\u00a0KB\ndate=%d.%m.%Y\ntime=%H:%M:%S\nampm=1\n"},
      // A name the C library lacks still chooses the number style.
      {{{"LANG", "hi_IN"}}, "kb=12,05,633\u00a0KB\ndate=%m/%d/%Y\ntime=%H:%M:%S\nampm=1\n"},
      {{}, "kb=1,205,633\u00a0KB\ndate=%m/%d/%Y\ntime=%H:%M:%S\nampm=1\n"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& [name, value] : c.vars) trace += name + "=" + value + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(run_probe(c.vars), c.expected);
  }
}

}  // namespace
}  // namespace tw
