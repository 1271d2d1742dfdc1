/*
 * Builds the submenu from the context alone, without asking the window anything. A destination
 * that is absent gets no entry, while one that is present but unusable now stays visible and
 * carries the reason for its refusal. Documents and the drives share the action SendTo and differ
 * only in the address held as their target.
 */
#include "tw-app/window/send_to/send_to_menu.hpp"

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

using A = WindowAction;

MenuItem send_to_menu(const ItemMenuContext& c) {
  // Applied to the entries that copy into a folder, Documents and the drives: they are refused
  // while no new job may start.
  auto copy = [&](MenuItem e) {
    if (c.new_job_refusal) e.refuse(*c.new_job_refusal);
    return e;
  };
  MenuItem send = menu_entry("Send to", "Share", A::SendTo);
  std::vector<MenuItem>& out = send.submenu;
  if (c.bluetooth_available) {
    MenuItem e = menu_entry("Bluetooth device", "Bluetooth", A::SendToBluetooth);
    if (c.selection_has_folder) e.refuse(translate("Only files can be sent to a Bluetooth device."));
    out.push_back(std::move(e));
  }
  out.push_back(menu_entry("Compressed (zipped) folder", "ZipFolder", A::CompressToZip));
  if (c.desktop_folder_known) {
    MenuItem e = menu_entry("Desktop (create shortcut)", "TVMonitor", A::SendToDesktop);
    // One reason is given, and being busy wins over being in a previous version.
    if (c.busy_refusal) e.refuse(*c.busy_refusal);
    else if (c.in_previous_version) e.refuse(translate("Items in a previous version are read-only."));
    out.push_back(std::move(e));
  }
  if (c.documents_folder) out.push_back(copy(menu_entry_with_target("Documents", "Documents", A::SendTo, *c.documents_folder)));
  if (c.mail_available) out.push_back(menu_entry("Mail recipient", "Mail", A::Share));
  for (const PhoneRecord& phone : c.phones) {
    MenuItem e = MenuItem::create(phone.name, "CellPhone", A::SendToPhone);  // the device's name, as plain text
    e.target = MenuItem::make_parameter(g_variant_new_string(phone.device_id.c_str()));
    // With a folder among the selected items each phone is listed but refused, as Bluetooth is
    // above; the drives are not affected by it.
    if (c.selection_has_folder) e.refuse(translate("Only files can be sent to a phone."));
    out.push_back(std::move(e));
  }
  for (const SendToPlace& place : c.drives) {
    MenuItem e = MenuItem::create(place.name, place.network ? "Network" : "HardDrive", A::SendTo);
    e.target = MenuItem::make_parameter(g_variant_new_string(place.address.c_str()));
    out.push_back(copy(std::move(e)));
  }
  return send;
}

}  // namespace tw
