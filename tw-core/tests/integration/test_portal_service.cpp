// Where the desktop portal reads its settings, as the user manager's records tell it.
#include "tw-core/integration/portal_service.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tw-core/tests/support/child_process.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Answer = std::expected<std::optional<std::string>, std::string>;

// An empty optional stands for a refusal of the whole text, not of one line: in the second case
// the well-formed `X="quoted"` is lost along with the line that has a lone quote. An empty value
// is no refusal, since `X=` is kept as an entry.
TEST(PortalService, ReadsEnvironmentFilesAsTheUserManagerDoes) {
  using Entries = std::optional<std::vector<std::string>>;
  // The first text mixes what is passed over with what is kept. Both comment styles, the blank
  // line and `NOVALUE`, which has no equals sign, give no entry and no failure. The single quotes
  // and the carriage return go from the first setting while the space inside the quotes stays, and
  // `  A = b  ` loses the blanks on both sides of name and value.
  const std::vector<std::pair<std::string, Entries>> cases = {
      {"# a comment\n; another\n\nXDG_DESKTOP_PORTAL_DIR='/srv/my portals'\r\nNOVALUE\n  A = b  \n",
       std::vector<std::string>{"XDG_DESKTOP_PORTAL_DIR=/srv/my portals", "A=b"}},
      {"X=\"quoted\"\nY=\"\n", Entries{}},  // a lone quote
      {"X=a\\\nb\n", Entries{}},            // a continued line
      {"X=it's\n", Entries{}},
      {"X=\n", std::vector<std::string>{"X="}},
      // Unicode white space, next line and vertical tab included, is trimmed.
      {"\u0085\vB\u3000=\u2003c\u0085\n", std::vector<std::string>{"B=c"}},
  };
  for (const auto& [text, entries] : cases) EXPECT_EQ(parse_environment_file(text), entries) << text;

  // The texts have the form of a process's environ, entries that end in a NUL, so the `s` suffix
  // is needed: a plain literal would be cut at the first NUL. Of two entries with the same name
  // the first counts, giving /p and not /q, the reverse of the unit's rule that a later setting
  // wins. A longer name or a name without an equals sign does not match.
  const std::vector<std::pair<std::string, Answer>> processes = {
      {"A=1\0XDG_DESKTOP_PORTAL_DIR=/p\0XDG_DESKTOP_PORTAL_DIR=/q\0"s, std::optional<std::string>("/p")},
      {"XDG_DESKTOP_PORTAL_DIRX=/p\0XDG_DESKTOP_PORTAL_DIR\0"s, std::optional<std::string>()},
      {"XDG_DESKTOP_PORTAL_DIR=\xff\0"s, std::unexpected("its XDG_DESKTOP_PORTAL_DIR is not UTF-8")},
  };
  for (const auto& [environ, answer] : processes) EXPECT_EQ(portal_dir_of_process(environ), answer) << environ;
}

TEST(PortalService, ALaterSettingWinsUnlessTheUnitUnsetsIt) {
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // files.
  const fs::path folder = fs::temp_directory_path() / ("tw-portal-unit-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / "portal.env").string();
  std::ofstream(file) << "XDG_DESKTOP_PORTAL_DIR=/second\n";
  // The backslash before the line end makes this a continued line, which is reported as an error
  // instead of being joined or skipped.
  const std::string continued = (folder / "continued.env").string();
  std::ofstream(continued) << "XDG_DESKTOP_PORTAL_DIR=/x\\\n";
  const std::string latin1 = (folder / "latin1.env").string();
  // The byte e9 followed by a line end is not valid UTF-8. It stands in the value of X, not of the
  // portal's variable, and still makes the whole file an error.
  std::ofstream(latin1) << "X=caf\xe9\n";

  struct Case {
    const char* what;
    PortalUnitSettings unit;
    // One of three answers: the folder, an empty optional when the variable ends up unset, or the
    // reason why it cannot be told.
    Answer expected;
  };
  // The settings are listed in the order they apply: the manager's environment, the unit's own,
  // its environment files, then what it unsets. A bare name unsets the variable whatever its
  // value, while `NAME=/first` takes out just that value, so /second from the file survives. A
  // file that does not exist is passed over, but one that cannot be read faithfully gives an
  // error, since guessing could point at the wrong folder.
  const std::vector<Case> cases = {
      {"the manager's alone", {{"XDG_DESKTOP_PORTAL_DIR=/manager"}, {}, {}, {}}, std::optional<std::string>("/manager")},
      {"the unit's over the manager's",
       {{"XDG_DESKTOP_PORTAL_DIR=/manager"}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {}, {}},
       std::optional<std::string>("/first")},
      {"the file's over the unit's", {{}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {file}, {}}, std::optional<std::string>("/second")},
      {"unset by name", {{}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {file}, {"XDG_DESKTOP_PORTAL_DIR"}}, std::optional<std::string>()},
      {"unset with another value",
       {{}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {file}, {"XDG_DESKTOP_PORTAL_DIR=/first"}},
       std::optional<std::string>("/second")},
      {"a file that is not there", {{}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {file + ".gone"}, {}},
       std::optional<std::string>("/first")},
      {"a pattern of files", {{}, {}, {(folder / "*.env").string()}, {}},
       std::unexpected("its environment file " + (folder / "*.env").string() + " names several files")},
      {"a continued line", {{}, {}, {continued}, {}},
       std::unexpected("its environment file " + continued + " uses escapes or continued lines")},
      {"not UTF-8", {{}, {}, {latin1}, {}}, std::unexpected("its environment file " + latin1 + " is not UTF-8")},
      {"nothing set", {{"A=b"}, {}, {}, {}}, std::optional<std::string>()},
  };
  for (const Case& c : cases) EXPECT_EQ(portal_dir_of_unit(c.unit), c.expected) << c.what;
  fs::remove_all(folder);
}


// --- The user manager's queries, against a python3-dbusmock stand-in on the test's bus --------

GDBusConnection* session_bus() {
  // Opened at the first call and kept until the process ends, so the helpers and tests here share
  // one connection. The error argument is null, so a failed connection shows as a null pointer
  // without a reason.
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// Asks the bus daemon itself, so no service has to be running. A call that fails or takes longer
// than a second gives no reply and counts as no owner.
bool name_has_owner(const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  // Must be a gboolean: the "b" format writes a full int through the pointer, more than a C++ bool
  // holds.
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// Polls every 20 ms for up to ten seconds, for a name to appear or, with `owned` false, to go
// away. The monotonic clock keeps the limit right when the system time is changed.
bool wait_for_owner(const char* name, bool owned) {
  const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (name_has_owner(name) != owned && g_get_monotonic_time() < until) g_usleep(20'000);
  // Asked once more, because the loop also ends when the time is up.
  return name_has_owner(name) == owned;
}

// Reaped by `stop`, which waits for the child itself.
GPid spawn(std::vector<const char*> argv, const char* const* envp = nullptr) {
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would start the program through a child in between, and
  // the test could not wait for it. The search flag lets python3 be given by its bare name.
  return testing_support::spawn(std::move(argv), nullptr, envp,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD));
}
using testing_support::stop;

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManager = "/org/freedesktop/systemd1";
// In systemd's object paths a character outside letters and digits is written as an underscore and
// its hex code: `_2d` is a hyphen and `_2e` a dot, so this is xdg-desktop-portal.service.
constexpr const char* kPortalUnit = "/org/freedesktop/systemd1/unit/xdg_2ddesktop_2dportal_2eservice";
constexpr const char* kSessionUnit = "/org/freedesktop/systemd1/unit/graphical_2dsession_2etarget";
// A Python statement, run inside the mock, that makes the call fail with the D-Bus error systemd
// gives for an unknown unit.
constexpr const char* kNoSuchUnit =
    "raise dbus.exceptions.DBusException('Unit not loaded.', name='org.freedesktop.systemd1.NoSuchUnit')";

// The user manager: its Manager object, with units and lookups given by each test.
class UserManager {
 public:
  // The mock is ready once it owns the name. If python3 or the module is missing the wait runs out
  // and `started` stays false, which the tests check before they set anything up.
  UserManager() {
    pid_ = spawn({"python3", "-m", "dbusmock", "--session", kSystemd, kManager, "org.freedesktop.systemd1.Manager"});
    started_ = wait_for_owner(kSystemd, true);
  }
  ~UserManager() {
    stop(pid_);
    // The next test may start its own manager on the same name, or assert that there is none, so
    // the name has to be free before this object is gone.
    wait_for_owner(kSystemd, false);
  }
  [[nodiscard]] bool started() const { return started_; }
  // Sends a command to the mock's control interface. A failed ASSERT returns from this function
  // and not from the calling test, which is marked as failed but runs on.
  void call(const char* path, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session_bus(), kSystemd, path, "org.freedesktop.DBus.Mock", method,
                                                  args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_TRUE(reply) << method << ": " << error->message;
    g_variant_unref(reply);
  }
  // `in` and `out` are D-Bus signatures. `code` is Python that finds the arguments in `args` and
  // answers through `ret`.
  void method(const char* path, const char* interface, const char* name, const char* in, const char* out,
              const std::string& code) {
    call(path, "AddMethod", g_variant_new("(sssss)", interface, name, in, out, code.c_str()));
  }
  void manager_environment(const char* entries) {
    // `entries` is a list in GVariant text, such as `['A=b']`. The `@as` before it states the
    // type, which the parser could not work out from an empty list.
    call(kManager, "AddProperties",
         g_variant_new("(s@a{sv})", "org.freedesktop.systemd1.Manager",
                       g_variant_parse(G_VARIANT_TYPE_VARDICT, (std::string("{'Environment': <@as ") + entries + ">}").c_str(),
                                       nullptr, nullptr, nullptr)));
  }
  // GetUnit and LoadUnit: `get` names the units already loaded, `load` those that can be loaded.
  void lookups(const std::string& get, const std::string& load) {
    const std::string units = "units = {'xdg-desktop-portal.service': '" + std::string(kPortalUnit) +
                              "', 'graphical-session.target': '" + kSessionUnit + "'}\n";
    // `known` is a list of quoted names pasted into the Python test. An empty string gives `if
    // args[0] in []:`, which holds for no unit, so the lookup raises NoSuchUnit. A later call
    // replaces both methods, so a test can change its mind midway.
    for (const auto& [name, known] : {std::pair{"GetUnit", get}, std::pair{"LoadUnit", load}})
      method(kManager, "org.freedesktop.systemd1.Manager", name, "s", "o",
             units + "if args[0] in [" + known + "]:\n    ret = dbus.ObjectPath(units[args[0]])\nelse:\n    " +
                 kNoSuchUnit);
  }
  // The unit's object afresh, with these properties only.
  void unit(const char* path, const char* interface, const std::string& properties) {
    // The mock refuses a second object on a path in use, so the earlier one is removed first. That
    // also drops properties and methods left from the previous case.
    if (units_.contains(path)) call(kManager, "RemoveObject", g_variant_new("(s)", path));
    units_.insert(path);
    call(kManager, "AddObject",
         g_variant_new("(ss@a{sv}@a(ssss))", path, interface,
                       g_variant_parse(G_VARIANT_TYPE_VARDICT, properties.c_str(), nullptr, nullptr, nullptr),
                       g_variant_new_array(G_VARIANT_TYPE("(ssss)"), nullptr, 0)));
  }

 private:
  GPid pid_ = 0;
  bool started_ = false;
  std::set<std::string> units_;
};

// A process standing for the running portal, with the environment given.
class PortalProcess {
 public:
  explicit PortalProcess(std::vector<const char*> environment) {
    // This list is the child's entire environment, with nothing inherited from the test, and envp
    // must end in a null pointer.
    environment.push_back(nullptr);
    // A real process is needed because its environment is read from the system by pid. Ten minutes
    // outlast the test, and the destructor ends it sooner.
    pid_ = spawn({"/bin/sleep", "600"}, environment.data());
  }
  ~PortalProcess() { stop(pid_); }
  [[nodiscard]] std::string pid() const { return std::to_string(pid_); }

 private:
  GPid pid_ = 0;
};

TEST(PortalServiceQueries, WithoutAUserManagerNothingIsKnown) {
  // With a real user manager on this bus the answers below would come from it.
  ASSERT_FALSE(name_has_owner(kSystemd));
  EXPECT_EQ(portal_service_environment(), Answer(std::optional<std::string>()));
  EXPECT_FALSE(graphical_session_active());
}

TEST(PortalServiceQueries, TheRunningPortalsOwnEnvironmentDecides) {
  UserManager manager;
  if (!manager.started()) TW_SKIP_UNLESS_IN_ROOT("python3-dbusmock did not start");
  PortalProcess with_dir({"XDG_DESKTOP_PORTAL_DIR=/from-process", "OTHER=1"});
  PortalProcess without_dir({"OTHER=1"});
  // The process, the unit and the manager each name a different folder, so the answer shows which
  // of them was used.
  manager.manager_environment("['XDG_DESKTOP_PORTAL_DIR=/manager']");

  // Not loaded yet: GetUnit fails and LoadUnit finds it.
  manager.lookups("", "'xdg-desktop-portal.service'");
  manager.unit(kPortalUnit, "org.freedesktop.systemd1.Service",
               "{'MainPID': <uint32 " + with_dir.pid() + ">, 'Environment': <['XDG_DESKTOP_PORTAL_DIR=/unit']>}");
  EXPECT_EQ(portal_service_environment(), Answer(std::optional<std::string>("/from-process")));

  // A portal running without the variable has none, whatever the unit and the manager set.
  manager.unit(kPortalUnit, "org.freedesktop.systemd1.Service", "{'MainPID': <uint32 " + without_dir.pid() + ">}");
  EXPECT_EQ(portal_service_environment(), Answer(std::optional<std::string>()));

  // No unit at all: the manager's environment alone.
  manager.lookups("", "");
  EXPECT_EQ(portal_service_environment(), Answer(std::optional<std::string>("/manager")));
}

// No portal runs and none can be started: the unit's settings, its environment files and what
// it unsets decide.
TEST(PortalServiceQueries, WithoutAPortalTheUnitsSettingsDecide) {
  UserManager manager;
  if (!manager.started()) TW_SKIP_UNLESS_IN_ROOT("python3-dbusmock did not start");
  // With MainPID 0 the portal is pinged before the unit's settings are used, so nothing may be
  // answering on its name.
  ASSERT_FALSE(name_has_owner("org.freedesktop.portal.Desktop"));
  const fs::path folder = fs::temp_directory_path() / ("tw-portal-manager-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / "portal.env").string();
  std::ofstream(file) << "XDG_DESKTOP_PORTAL_DIR='/second folder'\n";
  manager.lookups("'xdg-desktop-portal.service'", "");
  struct Case {
    const char* what;
    std::string unset;
    Answer expected;
  };
  // `@as []` gives the empty list its type, without which the property text would not parse.
  const std::vector<Case> cases = {
      {"the file over the unit", "@as []", std::optional<std::string>("/second folder")},
      {"unset by name", "['XDG_DESKTOP_PORTAL_DIR']", std::optional<std::string>()},
      {"unset with the unit's value", "['XDG_DESKTOP_PORTAL_DIR=/first']", std::optional<std::string>("/second folder")},
  };
  for (const Case& c : cases) {
    // An environment file is a pair of its path and systemd's flag for ignoring a missing file.
    manager.unit(kPortalUnit, "org.freedesktop.systemd1.Service",
                 "{'MainPID': <uint32 0>, 'Environment': <['XDG_DESKTOP_PORTAL_DIR=/first']>, "
                 "'EnvironmentFiles': <[('" + file + "', false)]>, 'UnsetEnvironment': <" + c.unset + ">}");
    EXPECT_EQ(portal_service_environment(), c.expected) << c.what;
  }
  // A pattern of files is not read at all.
  const std::string pattern = (folder / "*.env").string();
  // The folder holds a single file that fits the pattern, and the answer still speaks of several:
  // the pattern itself is refused, even with the ignore flag set. MainPID and Environment are left
  // out, and their absence adds no error of its own.
  manager.unit(kPortalUnit, "org.freedesktop.systemd1.Service",
               "{'EnvironmentFiles': <[('" + pattern + "', true)]>, 'UnsetEnvironment': <@as []>}");
  EXPECT_EQ(portal_service_environment(), Answer(std::unexpected("its environment file " + pattern + " names several files")));
  fs::remove_all(folder);
}

// The portal is not running until asked: the ping starts it, and its process is read then.
TEST(PortalServiceQueries, APortalStartedByThePingIsReadAfterIt) {
  UserManager manager;
  if (!manager.started()) TW_SKIP_UNLESS_IN_ROOT("python3-dbusmock did not start");
  // Two processes play the portal: this one has the environment to be read, and the mock below
  // just answers on the bus name.
  PortalProcess portal({"XDG_DESKTOP_PORTAL_DIR=/after-ping"});
  // Something answering on the portal's name, as the started portal would.
  const GPid answering = spawn({"python3", "-m", "dbusmock", "--session", "org.freedesktop.portal.Desktop",
                                "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings"});
  ASSERT_TRUE(wait_for_owner("org.freedesktop.portal.Desktop", true));
  manager.lookups("'xdg-desktop-portal.service'", "");
  manager.unit(kPortalUnit, "org.freedesktop.systemd1.Service",
               "{'MainPID': <uint32 0>, 'Environment': <['XDG_DESKTOP_PORTAL_DIR=/unit']>}");
  // The first read of MainPID finds no process; later ones find the started portal.
  manager.method(kPortalUnit, "org.freedesktop.DBus.Properties", "Get", "ss", "v",
                 "if args[1] == 'MainPID':\n"
                 "    self.pid_reads = getattr(self, 'pid_reads', 0) + 1\n"
                 "    ret = dbus.UInt32(0 if self.pid_reads == 1 else " + portal.pid() + ")\n"
                 "else:\n"
                 "    ret = self.props[args[0]][args[1]]");
  EXPECT_EQ(portal_service_environment(), Answer(std::optional<std::string>("/after-ping")));
  stop(answering);
  // Other tests assert that this name has no owner, so it must be gone before they run.
  wait_for_owner("org.freedesktop.portal.Desktop", false);
}

TEST(PortalServiceQueries, AGraphicalSessionIsActiveOnlyWhenItsTargetIs) {
  UserManager manager;
  if (!manager.started()) TW_SKIP_UNLESS_IN_ROOT("python3-dbusmock did not start");
  struct Case {
    const char* what;
    std::string get, load, state;
    bool active;
  };
  // In the last case LoadUnit would find the target and its state would read active. The answer is
  // still false, so the question has to go through GetUnit, which loads nothing.
  const std::vector<Case> cases = {
      {"active", "'graphical-session.target'", "", "active", true},
      {"stopping", "'graphical-session.target'", "", "deactivating", false},
      {"not loaded: it is not loaded for the question", "", "'graphical-session.target'", "active", false},
  };
  for (const Case& c : cases) {
    manager.lookups(c.get, c.load);
    manager.unit(kSessionUnit, "org.freedesktop.systemd1.Unit", "{'ActiveState': <'" + c.state + "'>}");
    EXPECT_EQ(graphical_session_active(), c.active) << c.what;
  }
  // An answer of another type is no answer.
  manager.lookups("'graphical-session.target'", "");
  manager.unit(kSessionUnit, "org.freedesktop.systemd1.Unit", "{'ActiveState': <uint32 1>}");
  EXPECT_FALSE(graphical_session_active());
}

}  // namespace
}  // namespace tw
