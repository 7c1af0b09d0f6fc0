#ifndef KESRA_PREVIEW_H
#define KESRA_PREVIEW_H
/* The preview player: plays one file into a window of the host program.
 *
 * Every call returns at once (the player works on its own threads) and returns 0 on success,
 * a negative value on failure. Calls are meant for one thread, the host's GUI thread.
 *
 * Windows are X11 window ids passed as 64-bit integers. A window id of 0 or no DISPLAY selects
 * null video and audio outputs: the file is still decoded and timed, nothing is shown or heard
 * (headless use). Otherwise the picture is drawn with the GPU where EGL on X11 works, else with
 * plain X11 drawing. Audio goes to the default device when there is one, else nowhere.
 *
 * Paths are UTF-8, any length, absolute (a relative one is taken from the current folder). */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KESRA_PREVIEW_EXPORT __attribute__((visibility("default")))

/* Prepares drawing into the window. A repeated call for the same window keeps what is loaded
 * and its pause state; a call for another window starts a new player. */
KESRA_PREVIEW_EXPORT int player_init(int64_t window);
/* Opens the file and plays it from the beginning (unpaused). Returns before it plays. */
KESRA_PREVIEW_EXPORT int player_start(const char* utf8Path);
/* Pauses; called while paused it resumes. */
KESRA_PREVIEW_EXPORT int player_pause(void);
/* Moves to percent (0..100, clamped) of the duration. At the end of the file a seek also
 * resumes playing, unless the user paused. */
KESRA_PREVIEW_EXPORT int player_seek(int percent);
/* Stops and unloads the file; harmless when nothing plays. */
KESRA_PREVIEW_EXPORT int player_stop(void);
/* Fits the picture to the window after a move or resize (the player follows its window by
 * itself; kept for hosts that call it). */
KESRA_PREVIEW_EXPORT int player_resize(int64_t window);
/* Position and duration in whole seconds (fraction cut off); -1 for a value not known yet.
 * At the end of the file the position equals the duration. Either pointer may be null. */
KESRA_PREVIEW_EXPORT int player_getpos(int* position, int* duration);
/* Ends the player and waits for its threads (a host calls it once, at exit). */
KESRA_PREVIEW_EXPORT int player_quit(void);

typedef int (*player_init_fn)(int64_t);
typedef int (*player_start_fn)(const char*);
typedef int (*player_pause_fn)(void);
typedef int (*player_seek_fn)(int);
typedef int (*player_stop_fn)(void);
typedef int (*player_resize_fn)(int64_t);
typedef int (*player_getpos_fn)(int*, int*);
typedef int (*player_quit_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
