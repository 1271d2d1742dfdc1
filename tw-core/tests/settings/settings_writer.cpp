// A second process on one settings.json: waits until its standard input closes (so that every
// writer starts at once), then stores ROUNDS values of one list preference, one transaction
// each. Before each change it reads the file afresh: the value it saved last must still be
// there, as nobody else writes its key. Exits 0, or 1 with the reason on standard error.
//
//   settings-writer FOLDER favorites|gallery ROUNDS

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tw-core/settings/model/settings.hpp"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "settings-writer: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tw;
    if (argc != 4) return fail("usage: settings-writer FOLDER favorites|gallery ROUNDS");
    const std::filesystem::path folder = argv[1];
    const std::string key = argv[2];
    const int rounds = std::atoi(argv[3]);
    if (key != "favorites" && key != "gallery") return fail("unknown key " + key);
    const bool favorites = key == "favorites";
    auto value_of = [&](int round) { return TextList{"file:///" + key + "/" + std::to_string(round)}; };
    auto stored = [&](const Preferences& p) { return favorites ? p.favorites : p.gallery_folders; };

    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }

    Settings mine = Settings::open_in(folder);
    for (int round = 1; round <= rounds; ++round) {
        if (round > 1) {
            Settings fresh = Settings::open_in(folder);
            if (!fresh.file_state.is_sound()) return fail("round " + std::to_string(round) + ": " + fresh.file_state.notice);
            if (stored(fresh.data.preferences) != value_of(round - 1))
                return fail("round " + std::to_string(round) + ": the value saved last was lost");
        }
        PreferencesPatch patch;
        if (favorites)
            patch.favorites = value_of(round);
        else
            patch.gallery_folders = value_of(round);
        auto saved = Settings::apply_patch(mine, patch);
        if (!saved) return fail("round " + std::to_string(round) + ": " + saved.error().display_text());
        if (stored(*saved) != value_of(round)) return fail("round " + std::to_string(round) + ": not adopted");
    }
    return 0;
}
