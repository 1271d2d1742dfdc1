// The window's commands: every one is a simple action of the window's "win" group, reached as
// "win." plus its id from menus, the command bar, the palette, shortcuts and other programs on the
// session bus (GtkApplicationWindow exports the group). The table of all actions is data
// (action_table.cpp); what each does lives in the handler files of its family beside it.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

class BrowserWindow;

// In the order of the table; the three text-size steps are three actions of one handler.
enum class WindowAction : std::uint16_t {
  NewTab,
  CloseTab,
  NextTab,
  PreviousTab,
  CloseWindow,
  RestoreWindow,
  MoveWindow,
  SizeWindow,
  MinimizeWindow,
  MaximizeWindow,
  SystemTitleBar,
  SelectTab,
  CloseTabById,
  ShowTabNumber,
  CloseOtherTabs,
  DuplicateTab,
  CloseTabsToTheRight,
  ReopenClosedTab,
  RestoreClosedTab,
  OpenSelectionInTabs,
  OpenTab,
  OpenTabBackground,
  OpenWindow,
  Back,
  Forward,
  Up,
  Home,
  GoHistory,
  Refresh,
  Location,
  AddressHistory,
  CopyAddress,
  PasteAddress,
  CopyAddressOf,
  CopyAddressAsText,
  DeleteAddressHistory,
  EditableLocation,
  ShowFullPath,
  CompactDensity,
  ItemCheckBoxes,
  CrumbSubfolders,
  Search,
  GoTo,
  MountVolume,
  Open,
  SelectAll,
  CollapseGroup,
  ExpandGroup,
  CollapseAllGroups,
  ExpandAllGroups,
  SelectNone,
  InvertSelection,
  SelectMatching,
  OrganizeFolder,
  ReviewOrganizerSuggestion,
  DismissOrganizerSuggestion,
  PinSelected,
  PinFolder,
  PinLocation,
  CopyPath,
  Share,
  Help,
  NetworkDiscoveryHelp,
  DismissNetworkInfoBar,
  KeyboardShortcuts,
  CommandPalette,
  About,
  ContextMenu,
  View,
  Hidden,
  DetailsPane,
  PreviewPane,
  FileNameExtensions,
  DetailsPaneOption,
  DetailsColumn,
  FitColumn,
  FitAllColumns,
  ChooseDetails,
  Stop,
  Sidebar,
  SplitView,
  FullScreen,
  FolderTree,
  FolderTreeOption,
  SidebarIconSize,
  SidebarShowAll,
  HideSection,
  ToggleSidebarSection,
  ToggleComputer,
  ToggleFolder,
  ShowSection,
  HidePlace,
  ShowPlace,
  Sort,
  Direction,
  GroupBy,
  FoldersFirst,
  FolderOptions,
  Theme,
  TextLarger,
  TextSmaller,
  TextReset,
  ResetLayout,
  NewFolder,
  NewFolderWithSelection,
  NewLink,
  NewBitmapImage,
  NewRichTextDocument,
  NewTextDocument,
  NewCompressedFolder,
  NewOpendocument,
  NewFromUserTemplate,
  Cut,
  Copy,
  Paste,
  PasteInto,
  Rename,
  RenameItems,
  BulkRename,
  Trash,
  DeletePermanently,
  Duplicate,
  CutFolder,
  CopyFolder,
  PasteIntoFolder,
  RenameFolder,
  TrashFolder,
  DeleteFolder,
  Undo,
  Redo,
  CancelOperation,
  Restore,
  RestoreAllItems,
  EmptyRecycleBin,
  EmptyTrash,
  ClearRecentFiles,
  ClearRecentLocations,
  CopyPathOf,
  CompressToZipOf,
  CompressToTarOf,
  CompressTo7zOf,
  CompressToOf,
  NewIn,
  ShowNewMenu,
  ShowMoreOptions,
  SidebarMoreOptions,
  PlaceMoreOptions,
  ShowSortMenu,
  ShowViewMenu,
  Unpin,
  AddPlace,
  EditPin,
  OpenWindows,
  MoveTabToNewWindow,
  MoveTabToWindow,
  SaveTabSession,
  OpenTabSession,
  ManageTabSessions,
  MoveTabIntoWindow,
  DropChoice,
  MapNetworkLocation,
  AddNetworkLocation,
  KeepInNetwork,
  RemoveSavedLocation,
  SignOut,
  Disconnect,
  Eject,
  SafelyRemove,
  OpenInDisks,
  FormatDrive,
  RenameDrive,
  MountDiskImage,
  AnalyseDiskUsage,
  AnalyzeDiskUsage,
  AnalyzeDiskUsageOf,
  CacheFolder,
  SearchDepth,
  SearchDate,
  SearchKind,
  SearchSize,
  SearchTag,
  SearchContents,
  CloseSearch,
  CacheFolderOf,
  OpenFileLocation,
  ShowTarget,
  OpenAsAdministrator,
  ManageServiceActions,
  RunServiceAction,
  OpenFileLocationInTab,
  OpenFileLocationInWindow,
  AddToFavorites,
  RemoveFromFavorites,
  RemoveFromRecent,
  HomeFilter,
  OpenItemAt,
  OpenFileLocationOf,
  GalleryCollection,
  GalleryManage,
  RotateLeft,
  RotateRight,
  SetAsBackground,
  SaveSearch,
  OpenSavedSearch,
  ForgetSavedSearch,
  Settings,
  License,
  DefaultFileExplorer,
  CheckUpdates,
  Properties,
  PreviousVersions,
  SystemProperties,
  PropertiesOf,
  PreviousVersionsOf,
  CalculateFolderSize,
  CalculateFolderSizes,
  CalculateFolderSizeOf,
  CancelSizeScan,
  BrowseSnapshot,
  RestoreVersion,
  ExtractAll,
  ExtractHere,
  CompressToZip,
  CompressToTar,
  CompressTo7z,
  CompressTo,
  SendTo,
  SendToDesktop,
  CreateShortcut,
  SendToBluetooth,
  SendToPhone,
  ToggleColourTag,
  SearchColourTag,
  OpenWith,
  ChangeApp,
  OpenWithOf,
  OpenInTerminal,
  OpenInTerminalOf,
  OpenTerminal,
  OpenTerminalHere,
  CompareFiles,
  SearchTool,
  OpenInEditor,
  OpenWithApp,
  TypeApplications,
};

inline constexpr std::size_t kWindowActionCount = 245;
// Registered by BrowserWindow::install_actions; the rest by BrowserWindow::create after it.
inline constexpr std::size_t kInstalledActionCount = 213;

enum class TextSizeStep : std::uint8_t { Larger, Smaller, Reset };

enum class ParamType : std::uint8_t { None, String, U64, U32, I32, StringPair, TabAndWindow, StringTriple };
enum class StateType : std::uint8_t { None, Bool, String };
enum class Registrar : std::uint8_t { Installer, Window };

// What a handler receives. `parameter` is null for actions without a parameter type; for the
// others it has the action's type (GSimpleAction refuses any other) but any value: it comes
// from any program on the session bus, so handlers check it before use.
struct ActionCall {
  WindowAction action;
  GSimpleAction* simple;
  GVariant* parameter;
};

using ActionHandler = void (*)(BrowserWindow& window, const ActionCall& call);

struct WindowActionRow {
  const char* id;
  ParamType parameter;
  StateType state;
  Registrar registrar;
  bool enabled_at_start;
  ActionHandler handler;
};

// Every action, in the order of WindowAction.
std::span<const WindowActionRow, kWindowActionCount> window_action_rows();
const WindowActionRow& window_action_row(WindowAction action);

const char* window_action_name(WindowAction action);
std::optional<WindowAction> window_action_from_name(std::string_view id);
const GVariantType* window_action_parameter_type(ParamType type);
// The step of "text-larger", "text-smaller" and "text-reset".
std::optional<TextSizeStep> text_size_step(WindowAction action);

// Binds a button or menu row to "win." plus the id.
void set_window_action_name(WindowAction action, GtkActionable* actionable);
// Activates "win." plus the id through the widget's ancestors; nothing when none has the group.
void activate_window_action(WindowAction action, GtkWidget* widget, GVariant* parameter = nullptr);

// Parameter readers of the handlers: a string parameter may also come as "o" or "g"; anything
// else (or nothing) is no value, and the handler then does nothing.
std::optional<std::string> string_parameter(GVariant* parameter);
std::optional<guint64> u64_parameter(GVariant* parameter);
std::optional<guint32> u32_parameter(GVariant* parameter);
std::optional<gint32> i32_parameter(GVariant* parameter);
// The state a boolean action flips to: the negation of its state, or true when it has none.
bool flipped_state(GSimpleAction* action);

}  // namespace tw
