/* Drives the editor windows that this process's editor calls opened, as a user would, from a test thread:
 * real Qt input events in the editor programs (through the agent they preload), window-system closes through
 * X11. A window is named by its X window id. Functions that wait take a time-out in milliseconds and return
 * -1 when it ran out. Loading this library makes the editor programs started afterwards load the agent. */
#ifndef SKRIBOL_EDITOR_DRIVER_H
#define SKRIBOL_EDITOR_DRIVER_H

#include <stdint.h>  // NOLINT(modernize-deprecated-headers): C hosts include it too

#ifdef __cplusplus
extern "C" {
#endif

#define EDITOR_DRIVER_API __attribute__((visibility("default")))

/* A shown editor window with this caption that no earlier call returned; 0 on time-out. */
EDITOR_DRIVER_API uint64_t EditorDriverWaitEditor(const char* caption, int timeoutMs);
/* Types the text into the named control (for the body: "rtfBox"). */
EDITOR_DRIVER_API int EditorDriverType(uint64_t window, const char* control, const char* text);
/* Clicks the named button; the click runs later, so a box it opens does not block the caller. */
EDITOR_DRIVER_API int EditorDriverClick(uint64_t window, const char* control);
/* The trace gesture: a left click into the window with exactly Ctrl and Alt held. */
EDITOR_DRIVER_API int EditorDriverGesture(uint64_t window);
/* The state of a control: enabled, visible (not hidden), its opacity (1 without an effect). */
EDITOR_DRIVER_API int EditorDriverControl(uint64_t window, const char* control, int* enabled, int* visible,
                                          double* opacity);
/* Whether the window takes input (0 while it is busy sending), 1 if it does, -1 when it is gone. */
EDITOR_DRIVER_API int EditorDriverEnabled(uint64_t window);
/* Waits for a shown message box, copies caption, text and icon (QMessageBox::Icon), and confirms it with OK.
 * parent receives the id of the window it is modal to, 0 for none; modality 0 none, 1 window, 2 application.
 */
EDITOR_DRIVER_API int EditorDriverAnswerBox(int timeoutMs, char* caption, int captionSize, char* text,
                                            int textSize, int* icon, uint64_t* parent, int* modality);
/* Waits until a message box is shown, and leaves it open. */
EDITOR_DRIVER_API int EditorDriverWaitBox(int timeoutMs);
/* Waits for a shown file dialog, copies its caption and the texts of its labels and buttons (one per line),
 * and cancels it. */
EDITOR_DRIVER_API int EditorDriverFileDialog(int timeoutMs, char* texts, int textsSize);
/* Asks the window to close as a window manager does (WM_DELETE_WINDOW). */
EDITOR_DRIVER_API int EditorDriverClose(uint64_t window);
/* Waits until the window no longer exists: 0, or -1 on time-out. */
EDITOR_DRIVER_API int EditorDriverWaitGone(uint64_t window, int timeoutMs);
/* A window of another X client, mapped at the given place, as a host's own window; 0 on failure. */
EDITOR_DRIVER_API uint64_t EditorDriverForeignWindow(int x, int y, int width, int height);

/* The process that owns a window (_NET_WM_PID), -1 if unknown. */
EDITOR_DRIVER_API int EditorDriverWindowPid(uint64_t window);

#ifdef __cplusplus
}
#endif

#endif
