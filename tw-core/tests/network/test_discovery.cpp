// What GVfs's network browser lists and what Avahi answers, read into the places of the
// Network page: servers by their address, WebDAV services by their resolved host.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-core/network/discovery.hpp"

namespace tw {

void PrintTo(const NetworkService& s, std::ostream* out) {
  *out << "{" << s.uri << ", " << s.label << ", " << s.name << ", " << s.host << "}";
}

namespace {

NetworkEntry entry(std::string display, std::string name, std::optional<std::string> target) {
  return {std::move(display), std::move(name), std::move(target)};
}

TEST(NetworkDiscovery, ServerEntries) {
  struct Case {
    NetworkEntry entry;
    std::optional<NetworkService> service;
  };
  const std::vector<Case> cases = {
      {entry("NAS", "smb-server-nas", "smb://NAS/"), NetworkService{"smb://nas", "NAS", "NAS", "nas"}},
      {entry("", "x", "sftp://Box.local:2222/home/ann"),
       NetworkService{"sftp://box.local:2222", "box.local", "box.local", "box.local"}},
      {entry("Office printer box", "dnssd-server-Office%20Box._sftp-ssh._tcp", "sftp://office.local/"),
       NetworkService{"sftp://office.local", "Office printer box", "Office Box", "office.local"}},
      // A name that does not decode is no computer name: the label stands in.
      {entry("Box", "dnssd-server-Box%2._sftp._tcp", "sftp://box/"),
       NetworkService{"sftp://box", "Box", "Box", "box"}},
      {entry("Mine", "x", "sftp://ann@box/"), std::nullopt},
      {entry("Local", "x", "file:///tmp"), std::nullopt},
      {entry("Dav", "x", "dav+sd://Files._webdav._tcp.local/"), std::nullopt},
      {entry("None", "x", std::nullopt), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(network_server_of_entry(c.entry), c.service) << c.entry.target_uri.value_or("(none)");

  struct Name {
    const char* entry_name;
    std::optional<std::string> computer;
  };
  const std::vector<Name> names = {
      {"dnssd-server-Kitchen%20Mac._smb._tcp", "Kitchen Mac"},
      {"dnssd-server-a._b", "a"},
      {"dnssd-server-a._b._c._d", "a._b"},
      {"dnssd-server-._smb._tcp", std::nullopt},
      {"dnssd-server-plain", std::nullopt},
      {"smb-server-nas", std::nullopt},
  };
  for (const auto& n : names) EXPECT_EQ(computer_name_of_entry_name(n.entry_name), n.computer) << n.entry_name;
}

TEST(NetworkDiscovery, RepeatedServersKeepTheFirstPlaceAndSortByLabel) {
  const std::vector<NetworkEntry> entries = {
      entry("beta", "x", "smb://b/"),
      entry("Alpha", "x", "smb://a/"),
      entry("zeta", "x", "smb://b/share"),  // the same server: replaces "beta" in its place
      entry("alpha", "x", "sftp://a2/"),
  };
  std::vector<std::string> labels;
  for (const auto& s : collect_network_servers(entries)) labels.push_back(s.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Alpha", "alpha", "zeta"}));
}

TEST(NetworkDiscovery, WebDavEntries) {
  struct Case {
    NetworkEntry entry;
    std::optional<WebDavService> service;
  };
  const std::vector<Case> cases = {
      {entry("Files", "x", "dav+sd://My%20Files._webdav._tcp.local./"),
       WebDavService{"My Files", "_webdav._tcp", "local", "dav+sd://My%20Files._webdav._tcp.local./", "Files"}},
      {entry("", "x", "DAVS+SD://Safe._webdavs._tcp.example.org"),
       WebDavService{"Safe", "_webdavs._tcp", "example.org", "DAVS+SD://Safe._webdavs._tcp.example.org", "Safe"}},
      {entry("Broken", "x", "dav+sd://My%2GFiles._webdav._tcp.local/"), std::nullopt},
      {entry("No name", "x", "dav+sd://._webdav._tcp.local/"), std::nullopt},
      {entry("No domain", "x", "dav+sd://F._webdav._tcp.../"), std::nullopt},
      {entry("Other type", "x", "dav+sd://F._http._tcp.local/"), std::nullopt},
      {entry("Plain dav", "x", "dav://host/"), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(webdav_service_of_entry(c.entry), c.service) << c.entry.target_uri.value_or("");
}

GVariant* reply(const char* host, guint16 port, std::vector<std::string> txt) {
  GVariantBuilder records;
  g_variant_builder_init(&records, G_VARIANT_TYPE("aay"));
  for (const auto& t : txt)
    g_variant_builder_add_value(&records, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, t.data(), t.size(), 1));
  return g_variant_ref_sink(g_variant_new("(iissssisqaayu)", 2, 0, "n", "_webdav._tcp", "local", host, 0,
                                          "192.0.2.1", port, &records, 0u));
}

TEST(NetworkDiscovery, ResolvedWebDavAddresses) {
  const WebDavService dav{"Files", "_webdav._tcp", "local", "dav+sd://Files._webdav._tcp.local/", "Files"};
  const WebDavService davs{"Safe", "_webdavs._tcp", "local", "davs+sd://Safe._webdavs._tcp.local/", "Safe"};
  struct Case {
    const WebDavService* service;
    const char* host;
    guint16 port;
    std::vector<std::string> txt;
    std::optional<std::string> uri;
  };
  const std::vector<Case> cases = {
      {&dav, "Box.local", 80, {}, "dav://box.local/"},
      {&dav, "box.local", 8080, {}, "dav://box.local:8080/"},
      {&davs, "box.local", 443, {}, "davs://box.local/"},
      {&davs, "box.local", 80, {}, "davs://box.local:80/"},
      {&dav, "box.local", 80, {"u=ann", "path=/dav/files", "path=/other"}, "dav://box.local/dav/files"},
      // The first path record decides, even when it is no path.
      {&dav, "box.local", 80, {"path=dav", "path=/dav"}, "dav://box.local/"},
      {&dav, "box.local", 80, {"path=", "\xff", "path=/dav"}, "dav://box.local/"},
      {&dav, "ann@box.local", 80, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    GVariant* r = reply(c.host, c.port, c.txt);
    auto resolved = parse_resolved_service(r);
    g_variant_unref(r);
    ASSERT_TRUE(resolved) << c.host;
    auto service = webdav_service_address(*c.service, *resolved);
    EXPECT_EQ(service ? std::optional(service->uri) : std::nullopt, c.uri) << c.host << " " << c.port;
    if (service) { EXPECT_EQ(service->host, "box.local"); }
  }

  GVariant* mixed = reply("box", 80, {"ok", "\xc3(", "also"});
  EXPECT_EQ(parse_resolved_service(mixed)->txt, (std::vector<std::string>{"ok", "also"}));
  g_variant_unref(mixed);
  GVariant* no_host = reply("", 80, {});
  EXPECT_FALSE(parse_resolved_service(no_host));
  g_variant_unref(no_host);
  GVariant* short_reply = g_variant_ref_sink(g_variant_new("(iissssisq)", 2, 0, "n", "t", "d", "h", 0, "a", 80));
  EXPECT_FALSE(parse_resolved_service(short_reply));
  g_variant_unref(short_reply);
  GVariant* wrong_port = g_variant_ref_sink(
      g_variant_new("(iissssisuaayu)", 2, 0, "n", "t", "d", "h", 0, "a", 80u, nullptr, 0u));
  EXPECT_FALSE(parse_resolved_service(wrong_port));
  g_variant_unref(wrong_port);

  GVariant* args = g_variant_ref_sink(resolve_service_arguments(dav));
  EXPECT_STREQ(g_variant_get_type_string(args), "(iisssiu)");
  gchar* printed = g_variant_print(args, FALSE);
  EXPECT_STREQ(printed, "(-1, -1, 'Files', '_webdav._tcp', 'local', -1, 0)");
  g_free(printed);
  g_variant_unref(args);

  EXPECT_EQ(unresolved_webdav_service(dav), (NetworkService{dav.target_uri, "Files", "Files", ""}));
}

}  // namespace
}  // namespace tw
