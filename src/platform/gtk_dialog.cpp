// GTK 3 implementation of the setup dialog: one small non-resizable window laid out like the
// classic template (lists left, check boxes, then "LATE" and "NEVER"). Main thread only; GTK is
// started once (without touching the C locale) and stays started for the process.
#include "platform/dialog.h"

#include <gtk/gtk.h>

#include "platform/window.h"

namespace platform {
namespace {
DialogObserver dialogObserver = nullptr;
void* dialogObserverUser = nullptr;

// gtk_init_check may be tried once only: after a failure GTK stays unusable.
bool startToolkit() {
  static int state = 0;  // 0 not tried, 1 started, -1 failed
  if (state == 0) {
    state = -1;
    if (displayAvailable()) {
      // A decimal-comma locale would break every "0.5" the show's text parsing meets.
      gtk_disable_setlocale();
      // GDK names its hidden client-leader window after the program; a name of its own keeps
      // it from being taken for the show window ("Vextal") by window searches.
      g_set_prgname("vextal-setup");
      if (gtk_init_check(nullptr, nullptr)) state = 1;
    }
  }
  return state == 1;
}

struct Dialog {
  GtkWidget* window = nullptr;
  GtkWidget* deviceLabel = nullptr;
  GtkWidget* modeLabel = nullptr;
  GtkWidget* devices = nullptr;
  GtkWidget* modes = nullptr;
  GtkWidget* fullscreen = nullptr;
  GtkWidget* sound = nullptr;
  GtkWidget* late = nullptr;
  GtkWidget* never = nullptr;
  bool ended = false;
  DialogOutcome outcome = DialogOutcome::Quit;
};

void onLate(GtkButton*, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  d->ended = true;
  d->outcome = DialogOutcome::Start;
}

void onNever(GtkButton*, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  d->ended = true;
  d->outcome = DialogOutcome::Quit;
}

// The close button acts as "NEVER"; the window is destroyed by the caller, not here.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  gtk_button_clicked(GTK_BUTTON(static_cast<Dialog*>(data)->never));
  return TRUE;
}

// Tab and Shift+Tab step through the tab stops in the template's order: "LATE", "NEVER",
// "Fullscreen", "Sound" (the disabled lists take no focus), wrapping around.
void stepFocus(Dialog& d, bool forward) {
  GtkWidget* stops[] = {d.late, d.never, d.fullscreen, d.sound};
  const int n = 4;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(d.window));
  int at = forward ? n - 1 : 0;  // nothing focused: start from the first (or last) stop
  for (int i = 0; i < n; ++i)
    if (stops[i] == focus) at = i;
  gtk_widget_grab_focus(stops[(at + (forward ? 1 : n - 1)) % n]);
  gtk_window_set_focus_visible(GTK_WINDOW(d.window), TRUE);
}

// Keys as in any modal dialog: Escape is "NEVER"; Enter presses the focused push button, or the
// default button "LATE" when the focus is elsewhere (a check box keeps its state).
gboolean onKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
      stepFocus(*d, event->keyval != GDK_KEY_ISO_Left_Tab && !(event->state & GDK_SHIFT_MASK));
      return TRUE;
    case GDK_KEY_Escape:
      gtk_button_clicked(GTK_BUTTON(d->never));
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
      gtk_button_clicked(GTK_BUTTON(focus == d->never ? d->never : d->late));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* makeList(const std::vector<std::string>& entries, int selected, int width) {
  GtkWidget* combo = gtk_combo_box_text_new();
  for (const std::string& e : entries) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), e.c_str());
  if (selected >= 0 && selected < int(entries.size())) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selected);
  gtk_widget_set_size_request(combo, width, -1);
  gtk_widget_set_sensitive(combo, FALSE);  // the lists show the choice; they do not offer one
  return combo;
}

GtkWidget* labelledColumn(GtkWidget** label, const char* text, GtkWidget* list) {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
  *label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(*label), 0.0f);
  gtk_box_pack_start(GTK_BOX(column), *label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), list, FALSE, FALSE, 0);
  return column;
}

void build(Dialog& d, const DialogContent& content) {
  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(d.window);
  gtk_window_set_title(window, "Vextal Dialog - cedo42");
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(d.window), 10);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  d.devices = makeList(content.devices, content.deviceSelected, 150);
  d.modes = makeList(content.modes, content.modeSelected, 180);
  gtk_box_pack_start(GTK_BOX(row), labelledColumn(&d.deviceLabel, "Vid Device", d.devices), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), labelledColumn(&d.modeLabel, "Device Mode", d.modes), FALSE, FALSE, 0);

  GtkWidget* checks = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_valign(checks, GTK_ALIGN_CENTER);
  d.fullscreen = gtk_check_button_new_with_label("Fullscreen");
  d.sound = gtk_check_button_new_with_label("Sound");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d.fullscreen), content.fullscreen);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d.sound), content.sound);
  gtk_box_pack_start(GTK_BOX(checks), d.fullscreen, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(checks), d.sound, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), checks, FALSE, FALSE, 0);

  d.late = gtk_button_new_with_label("LATE");
  d.never = gtk_button_new_with_label("NEVER");
  for (GtkWidget* b : {d.late, d.never}) {
    gtk_widget_set_size_request(b, 75, -1);
    gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(d.window), row);

  gtk_widget_set_can_default(d.late, TRUE);
  gtk_window_set_default(window, d.late);
  gtk_window_set_focus(window, d.late);

  g_signal_connect(d.late, "clicked", G_CALLBACK(onLate), &d);
  g_signal_connect(d.never, "clicked", G_CALLBACK(onNever), &d);
  g_signal_connect(d.window, "delete-event", G_CALLBACK(onDelete), &d);
  g_signal_connect(d.window, "key-press-event", G_CALLBACK(onKey), &d);
}

std::vector<std::string> listEntries(GtkWidget* combo) {
  std::vector<std::string> entries;
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
  GtkTreeIter it;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &it, 0, &text, -1);
    entries.emplace_back(text ? text : "");
    g_free(text);
  }
  return entries;
}

std::string widgetText(GtkWidget* w) {
  if (!w) return "";
  if (GTK_IS_BUTTON(w)) {
    const gchar* label = gtk_button_get_label(GTK_BUTTON(w));
    return label ? label : "";
  }
  if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  return "";
}

DialogView readBack(const Dialog& d) {
  DialogView v;
  v.caption = gtk_window_get_title(GTK_WINDOW(d.window));
  for (GtkWidget* w : {d.deviceLabel, d.modeLabel, d.fullscreen, d.sound, d.late, d.never})
    v.texts.push_back(widgetText(w));
  v.devices = listEntries(d.devices);
  v.deviceSelected = gtk_combo_box_get_active(GTK_COMBO_BOX(d.devices));
  v.devicesEnabled = gtk_widget_get_sensitive(d.devices);
  v.modes = listEntries(d.modes);
  v.modeSelected = gtk_combo_box_get_active(GTK_COMBO_BOX(d.modes));
  v.modesEnabled = gtk_widget_get_sensitive(d.modes);
  v.fullscreenChecked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.fullscreen));
  v.soundChecked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.sound));
  v.defaultButton = widgetText(gtk_window_get_default_widget(GTK_WINDOW(d.window)));
  v.focused = widgetText(gtk_window_get_focus(GTK_WINDOW(d.window)));
  return v;
}

void drainEvents() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}
}  // namespace

DialogOutcome showSetupDialog(const DialogContent& content, DialogChoice* choice) {
  if (!startToolkit()) return DialogOutcome::Unavailable;
  Dialog d;
  build(d, content);
  gtk_widget_show_all(d.window);
  gtk_window_present(GTK_WINDOW(d.window));
  drainEvents();
  if (dialogObserver) dialogObserver(readBack(d), dialogObserverUser);

  while (!d.ended) gtk_main_iteration();

  if (choice) {
    choice->fullscreen = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.fullscreen));
    choice->sound = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.sound));
    choice->deviceSelected = gtk_combo_box_get_active(GTK_COMBO_BOX(d.devices));
    choice->modeSelected = gtk_combo_box_get_active(GTK_COMBO_BOX(d.modes));
  }
  // Gone from the screen before the show window opens.
  gtk_widget_destroy(d.window);
  drainEvents();
  gdk_display_sync(gdk_display_get_default());
  drainEvents();
  return d.outcome;
}

void observeSetupDialog(DialogObserver observer, void* user) {
  dialogObserver = observer;
  dialogObserverUser = user;
}

}  // namespace platform
