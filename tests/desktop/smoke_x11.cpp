// Smoke test of the desktop program under a real X server: starts it, finds its window by title,
// checks the size, saves a screenshot, asks the window to close and expects a clean exit.
// Usage: tvx_smoke_x11 PROGRAM SCREENSHOT.png [RUNNER...]   (run under xvfb-run)
// A RUNNER (wine64 for tvxencode.exe) is started with PROGRAM after its own words.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The spawned program inherits this process's environment through this pointer, including the
// QT_QPA_PLATFORM value that main sets just before the spawn.
extern char** environ;

namespace {

// This is compared byte for byte with the raw property value, so it must hold the same encoding
// that the program writes into _NET_WM_NAME or WM_NAME.
const std::string kTitle = "Talvix-文件加密（解密）工具";

// Owns a reply that xcb allocated with malloc, so the deleter is std::free. A failed request gives
// a null reply, which is held as an empty pointer and must be checked before use.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The zero only_if_exists flag makes the server create the atom when it is missing. XCB_ATOM_NONE
// comes back only when no reply arrives.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Reads at most 1024 32-bit units (4096 bytes) of any type from offset 0 and returns the raw
// bytes. A missing reply or an unset property gives an empty string, which never equals kTitle.
std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                             nullptr),
      &std::free);
  if (!reply) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     xcb_get_property_value_length(reply.get()));
}

// A viewable window below `parent` whose title is kTitle; 0 when there is none yet.
xcb_window_t FindWindow(xcb_connection_t* c, xcb_window_t parent, xcb_atom_t netName) {
  // Searches depth first over the whole subtree. Each child is tested itself, then its own
  // children are searched, so the program's window is still found when a window manager has
  // wrapped it in a frame.
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr), &std::free);
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const xcb_window_t w = children[i];
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    // Only viewable windows count, so a window that exists but is not yet mapped keeps the polling
    // in main going. Either of the two title properties may match.
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
        (Property(c, w, netName) == kTitle || Property(c, w, XCB_ATOM_WM_NAME) == kTitle)) {
      return w;
    }
    if (xcb_window_t found = FindWindow(c, w, netName)) return found;
  }
  return 0;
}

// Reports the message and, when a child is still running, kills and reaps it so the program does
// not outlive the test. Pass 0 once the child has already been reaped.
int Fail(const char* message, pid_t child) {
  std::fprintf(stderr, "smoke test: %s\n", message);
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM SCREENSHOT.png [RUNNER...]\n", argv[0]);
    return 2;
  }
  // This is set before the spawn so the child inherits it and draws through the X server that this
  // test inspects.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  pid_t child = 0;
  // The child's argv is the runner words followed by PROGRAM. For "smoke prog shot.png r1 r2" it
  // becomes {r1, r2, prog, nullptr}; with no runner it is {prog, nullptr}. posix_spawn does no
  // PATH search, so the first word must be a path.
  std::vector<char*> childArgv(argv + 3, argv + argc);
  childArgv.push_back(argv[1]);
  childArgv.push_back(nullptr);
  if (posix_spawn(&child, childArgv.front(), nullptr, nullptr, childArgv.data(), environ) != 0) {
    return Fail("cannot start the program", 0);
  }
  // A null display name means the DISPLAY variable, which xvfb-run sets.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return Fail("no X server", child);
  // Only the first screen's root is searched.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");

  xcb_window_t window = 0;
  // 600 tries of 100 ms bound the wait to about a minute, and the loop ends as soon as a window is
  // found.
  for (int tries = 0; tries < 600 && !window; ++tries) {  // up to a minute: sanitizer builds are slow
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The child has already been reaped here, so 0 tells Fail not to kill it.
    if (waitpid(child, nullptr, WNOHANG) == child) return Fail("the program ended early", 0);
    window = FindWindow(c, screen->root, netName);
  }
  if (!window) return Fail("no window titled " "Talvix-文件加密（解密）工具", child);

  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                           &std::free);
  if (!geometry) return Fail("no geometry", child);
  std::printf("window %u: %u x %u\n", window, geometry->width, geometry->height);
  // The geometry is that of the found window itself, not of any frame around it, and it must match
  // exactly.
  if (geometry->width != 558 || geometry->height != 740) return Fail("the window is not 558 x 740", child);

  // Give the program a moment to paint, then take the picture from the server.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The ZPixmap format with an all-ones plane mask fetches every plane of the whole window, in the
  // server's own pixel layout.
  Reply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
                                        geometry->height, ~0u),
                          nullptr),
      &std::free);
  // Depths below 24 are refused because the bytes are read below as 32-bit RGB pixels.
  if (!image || image->depth < 24) return Fail("cannot read the window's picture", child);
  {
    // An application object exists only for the save. The offscreen platform lets it start without
    // the X connection, and the enclosing scope ends it before the close request is sent.
    int qtArgc = 1;
    char name[] = "tvx_smoke_x11";
    char* qtArgv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(qtArgc, qtArgv);
    // The row stride is the data length divided by the height, so any row padding the server adds
    // is stepped over. The QImage borrows the reply's bytes, and image keeps them alive until
    // after the save.
    const QImage picture(xcb_get_image_data(image.get()), geometry->width, geometry->height,
                         xcb_get_image_data_length(image.get()) / geometry->height, QImage::Format_RGB32);
    if (!picture.save(QString::fromLocal8Bit(argv[2]))) return Fail("cannot save the screenshot", child);
  }

  // Close it as the window manager's close button would.
  xcb_client_message_event_t close{};
  // A WM_PROTOCOLS client message that carries WM_DELETE_WINDOW is the standard close request.
  // Format 32 makes data32 the payload, and the timestamp slot gets CurrentTime.
  close.response_type = XCB_CLIENT_MESSAGE;
  close.format = 32;
  close.window = window;
  close.type = Atom(c, "WM_PROTOCOLS");
  close.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
  close.data.data32[1] = XCB_CURRENT_TIME;
  // The event is sent to the window with an empty event mask, which delivers it to the client that
  // created the window. The flush then pushes it out before the wait starts.
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
  xcb_flush(c);
  int status = 0;
  // 300 tries of 100 ms give the program about 30 seconds to exit. Only a normal exit with status
  // 0 passes; a signal or a nonzero code fails the test.
  for (int tries = 0; tries < 300; ++tries) {
    if (waitpid(child, &status, WNOHANG) == child) {
      xcb_disconnect(c);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::printf("closed cleanly; screenshot %s\n", argv[2]);
        return 0;
      }
      std::fprintf(stderr, "smoke test: exit status %d\n", status);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return Fail("the program did not close", child);
}
