// The OpenDocument starters, read back by unzip and by Python's ZIP reader.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tw-core/ops/opendocument.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Runs a program found on the search path, waits for it and returns its standard output. The
// status is the raw wait status, which is zero for a clean exit.
std::string run(std::vector<std::string> argv, int* status = nullptr) {
  std::vector<char*> args;
  // The pointers lead into argv, which is held by value and not changed again, so they stay good
  // for the whole call.
  for (std::string& arg : argv) args.push_back(arg.data());
  // The argument list must end with a null pointer.
  args.push_back(nullptr);
  gchar* out = nullptr;
  // Stays -1 when the program cannot be started, so a caller's check for zero fails.
  gint code = -1;
  EXPECT_TRUE(g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                           nullptr, &code, nullptr));
  if (status != nullptr) *status = code;
  // Without a started program there is no output, and a string cannot be built from null.
  std::string text = out != nullptr ? out : "";
  g_free(out);
  return text;
}

class OpenDocument : public testing::ScratchTest {
 protected:
  fs::path save(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    // Built from a range and not from a C string, because the package contains zero bytes.
    write(name, std::string(bytes.begin(), bytes.end()));
    return path(name);
  }
};

TEST_F(OpenDocument, EachKindIsAStoredPackageWithItsMediaTypeFirst) {
  const struct {
    OpenDocumentKind kind;
    const char* name;
    const char* type;
    bool styled;
  } cases[] = {
      {OpenDocumentKind::Text, "a.odt", "application/vnd.oasis.opendocument.text", false},
      {OpenDocumentKind::Spreadsheet, "a.ods", "application/vnd.oasis.opendocument.spreadsheet", false},
      {OpenDocumentKind::Presentation, "a.odp", "application/vnd.oasis.opendocument.presentation", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = opendocument_starter(c.kind);
    // Two calls must agree byte for byte, so nothing such as the current time may enter the
    // package.
    EXPECT_EQ(bytes, opendocument_starter(c.kind)) << "the same bytes every time";
    const std::string type(c.type);
    // A ZIP local header takes 30 bytes and the name "mimetype" 8, so with no extra field the
    // stored content starts at 38. This size check also keeps the iterators below inside the
    // buffer.
    ASSERT_GT(bytes.size(), 38 + type.size());
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 38 + static_cast<long>(type.size())), type)
        << "readable at offset 38";
    const fs::path file = save(c.name, bytes);
    int status = -1;
    const std::string tested = run({"unzip", "-t", file.string()}, &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
    // After -c, sys.argv[1] is the file path. A failed assert ends the script early, so the
    // listing comes out short and the comparison below fails.
    const std::string listing = run(
        {"python3", "-c",
         "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
         "for i in z.infolist(): print(i.filename, i.compress_type, i.date_time[:3], len(i.extra))\n"
         "m=z.read('META-INF/manifest.xml').decode()\n"
         "print(z.read('mimetype').decode())\n"
         "print('root' if 'full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"'+"
         "z.read('mimetype').decode()+'\"' in m else 'no root')\n"
         "s=z.read('styles.xml').decode()\nprint('styled' if 'master-page' in s else 'plain')",
         file.string()});
    // Each line shows name, method, date and length of the extra field. Method 0 means stored, and
    // 1 January 1980 is the earliest date a ZIP entry can hold. "root" appears when the manifest's
    // entry for "/" has the same media type as the mimetype entry.
    EXPECT_EQ(listing, "mimetype 0 (1980, 1, 1) 0\n"
                       "META-INF/manifest.xml 0 (1980, 1, 1) 0\n"
                       "content.xml 0 (1980, 1, 1) 0\n"
                       "styles.xml 0 (1980, 1, 1) 0\n" +
                           type + "\nroot\n" + (c.styled ? "styled" : "plain") + "\n");
  }
}

TEST_F(OpenDocument, TheTextsAreWellFormedAndNameTheirBodies) {
  const struct {
    OpenDocumentKind kind;
    // A piece of content.xml that must appear letter for letter, so a change of attribute order or
    // spacing in the starter fails here.
    const char* body;
  } cases[] = {
      {OpenDocumentKind::Text, "<office:body><office:text><text:p/></office:text></office:body>"},
      {OpenDocumentKind::Spreadsheet,
       "<table:table table:name=\"Sheet1\"><table:table-column/><table:table-row><table:table-cell/>"
       "</table:table-row></table:table>"},
      {OpenDocumentKind::Presentation, "<draw:page draw:name=\"page1\" draw:master-page-name=\"Default\"/>"},
  };
  for (const auto& c : cases) {
    // The reader goes by content and not by extension, so one name serves for all kinds.
    const fs::path file = save("doc", opendocument_starter(c.kind));
    // Every text must be the XML declaration, a line break, the whole document on one line and a
    // final line break, hence exactly two breaks. parseString raises on malformed XML. In either
    // case the last print is not reached and the search below finds nothing.
    const std::string checked = run(
        {"python3", "-c",
         "import sys,zipfile,xml.dom.minidom as d\nz=zipfile.ZipFile(sys.argv[1])\n"
         "for n in ('META-INF/manifest.xml','content.xml','styles.xml'):\n"
         "  t=z.read(n).decode()\n"
         "  assert t.startswith('<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<') and t.endswith('>\\n') "
         "and t.count('\\n')==2, n\n"
         "  d.parseString(t)\n"
         "print(z.read('content.xml').decode())",
         file.string()});
    EXPECT_NE(checked.find(c.body), std::string::npos) << checked;
  }
}

}  // namespace
}  // namespace tw
