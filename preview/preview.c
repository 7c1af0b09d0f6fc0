/* The preview player on libmpv. Every export hands its request to the player's own threads
 * (asynchronous commands) and returns; the position is read from values the player reported
 * by events, which each call collects without waiting. */
#include "preview.h"

#include <locale.h>
#include <mpv/client.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { OBS_TIME_POS = 1, OBS_DURATION, OBS_EOF, OBS_IDLE };

static mpv_handle* g_mpv;
static int64_t g_window = -1;
static double g_pos = -1;
static double g_dur = -1;
static int g_eof;
/* The pause the host asked for; the player also pauses by itself at the end of a file. */
static int g_userPaused;

static int NullOutputs(int64_t window) {
    if (window == 0)
        return 1;
    const char* display = getenv("DISPLAY");
    return !display || !*display;
}

static void ResetValues(void) {
    g_pos = -1;
    g_dur = -1;
    g_eof = 0;
}

static void Collect(void) {
    if (!g_mpv)
        return;
    for (;;) {
        mpv_event* ev = mpv_wait_event(g_mpv, 0);
        if (ev->event_id == MPV_EVENT_NONE)
            break;
        if (ev->event_id == MPV_EVENT_START_FILE || ev->event_id == MPV_EVENT_END_FILE) {
            ResetValues();
        } else if (ev->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const mpv_event_property* p = ev->data;
            const int known = p->data != NULL && p->format != MPV_FORMAT_NONE;
            switch (ev->reply_userdata) {
            case OBS_TIME_POS:
                g_pos = known ? *(double*)p->data : -1;
                break;
            case OBS_DURATION:
                g_dur = known ? *(double*)p->data : -1;
                break;
            case OBS_EOF:
                g_eof = known ? *(int*)p->data : 0;
                break;
            case OBS_IDLE:
                if (known && *(int*)p->data)
                    ResetValues();
                break;
            default:
                break;
            }
        }
    }
}

static void SetPause(int on) {
    int flag = on;
    mpv_set_property_async(g_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

static void Destroy(void) {
    if (g_mpv)
        mpv_terminate_destroy(g_mpv);
    g_mpv = NULL;
    g_window = -1;
    g_userPaused = 0;
    ResetValues();
}

int player_init(int64_t window) {
    if (g_mpv && window == g_window)
        return 0;
    Destroy();
    /* The player refuses to start under a locale that writes numbers with a comma. */
    setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = mpv_create();
    if (!mpv)
        return -1;
    static const char* const options[][2] = {
        {"config", "no"},
        {"terminal", "no"},
        {"load-scripts", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-cursor", "no"},
        {"cursor-autohide", "no"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"force-window", "no"},
        {"resume-playback", "no"},
        {"audio-fallback-to-null", "yes"},
        {"audio-display", "no"},
        {"osd-level", "0"},
        {"hwdec", "no"},
        {"sub-auto", "no"},
    };
    for (size_t i = 0; i < sizeof options / sizeof options[0]; ++i)
        mpv_set_option_string(mpv, options[i][0], options[i][1]);
    if (NullOutputs(window)) {
        mpv_set_option_string(mpv, "vo", "null");
        mpv_set_option_string(mpv, "ao", "null");
    } else {
        /* The desktop's sound servers, else the sound card; without any, no sound. */
        mpv_set_option_string(mpv, "ao", "pipewire,pulse,alsa");
        int64_t wid = window;
        mpv_set_option(mpv, "wid", MPV_FORMAT_INT64, &wid);
        /* The host's window is an X11 window, so only X11 outputs can draw into it. The GPU
         * output's own search also tries the console's outputs, and one of them closes
         * descriptor 0 when it fails; whatever the process opens there next (the next file
         * played, the player's X connection) is then closed under it, and a lost X connection
         * ends the process. So: the GPU output through EGL on X11, else the plain X11 output
         * (no GPU, a software renderer, a remote or virtual display). */
        mpv_set_option_string(mpv, "gpu-context", "x11egl");
        mpv_set_option_string(mpv, "vo", "gpu,x11");
    }
    if (mpv_initialize(mpv) < 0) {
        mpv_terminate_destroy(mpv);
        return -1;
    }
    mpv_observe_property(mpv, OBS_TIME_POS, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, OBS_DURATION, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, OBS_EOF, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, OBS_IDLE, "idle-active", MPV_FORMAT_FLAG);
    g_mpv = mpv;
    g_window = window;
    return 0;
}

int player_start(const char* utf8Path) {
    if (!g_mpv || !utf8Path || !*utf8Path)
        return -1;
    /* A relative name that looks like "proto:..." would be taken for a stream address. */
    char* path = NULL;
    if (utf8Path[0] != '/') {
        const size_t n = strlen(utf8Path);
        path = malloc(n + 3);
        if (!path)
            return -1;
        memcpy(path, "./", 2);
        memcpy(path + 2, utf8Path, n + 1);
    }
    Collect();
    g_userPaused = 0;
    SetPause(0);
    const char* cmd[] = {"loadfile", path ? path : utf8Path, "replace", NULL};
    const int rc = mpv_command_async(g_mpv, 0, cmd);
    free(path);
    ResetValues();
    return rc < 0 ? -1 : 0;
}

int player_pause(void) {
    if (!g_mpv)
        return -1;
    Collect();
    g_userPaused = !g_userPaused;
    SetPause(g_userPaused);
    return 0;
}

int player_seek(int percent) {
    if (!g_mpv)
        return -1;
    Collect();
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    char value[16];
    snprintf(value, sizeof value, "%d", percent);
    const char* cmd[] = {"seek", value, "absolute-percent+exact", NULL};
    if (mpv_command_async(g_mpv, 0, cmd) < 0)
        return -1;
    /* The player pauses by itself at the end of a file; a seek from there plays on. */
    if (!g_userPaused)
        SetPause(0);
    g_eof = 0;
    return 0;
}

int player_stop(void) {
    if (!g_mpv)
        return -1;
    Collect();
    const char* cmd[] = {"stop", NULL};
    const int rc = mpv_command_async(g_mpv, 0, cmd);
    g_userPaused = 0;
    ResetValues();
    return rc < 0 ? -1 : 0;
}

int player_resize(int64_t window) {
    if (!g_mpv || window != g_window)
        return -1;
    Collect();
    return 0;
}

int player_getpos(int* position, int* duration) {
    Collect();
    int pos = g_pos >= 0 ? (int)g_pos : -1;
    const int dur = g_dur >= 0 ? (int)g_dur : -1;
    if (g_eof && dur >= 0)
        pos = dur;
    if (position)
        *position = g_mpv ? pos : -1;
    if (duration)
        *duration = g_mpv ? dur : -1;
    return g_mpv ? 0 : -1;
}

/* No destructor ends the player at unload or exit: exit() may come from one of the player's own
 * threads, which would then wait for itself. The host ends it while its window still exists. */
int player_quit(void) {
    Destroy();
    return 0;
}
