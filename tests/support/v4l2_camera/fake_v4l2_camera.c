/* A USB webcam in user space, for tests and benchmarks: loaded with LD_PRELOAD,
 * it claims one device path and answers the system calls made on it the way a
 * UVC camera driver does, so that GStreamer's own v4l2src (and our V4L2
 * controls code) stream from it unmodified. Every other path and descriptor is
 * passed to the C library after one check (a string compare for a path, a
 * table look-up for a descriptor).
 *
 * Environment:
 *   FAKE_V4L2_DEVICE     the path it claims, e.g. /dev/video42 (required; the
 *                        library does nothing without it). The digits at the
 *                        end are the minor number; the major is 81. Plugged
 *                        in again while descriptors of before are still open,
 *                        the camera comes back at the next number free
 *                        (/dev/video43), as the kernel, keeping a minor until
 *                        its last close, numbers it; with none open, at its
 *                        own. The paths of the 16 numbers from the first on
 *                        are the camera's: those it is not at give ENOENT.
 *   FAKE_V4L2_NAME       the camera's name (QUERYCAP card), "Fake USB Camera"
 *   FAKE_V4L2_MODES      the formats, sizes and rates it offers, e.g.
 *                        "YUYV:1280x720@10,640x480@30+15;MJPG:1920x1080@30".
 *                        YUYV and MJPG only; MJPG frames are real JPEGs.
 *                        Default "YUYV:640x480@30+15,320x240@30;MJPG:1280x720@30".
 *   FAKE_V4L2_FAULT      busy-open:   open fails with EBUSY
 *                        busy-format: S_FMT and REQBUFS fail with EBUSY (another
 *                                     program streams: what UVC does)
 *                        busy-stream: STREAMON fails with ENOSPC (what
 *                                     uvcvideo answers when the USB bus has
 *                                     not the bandwidth left for the mode)
 *                        denied:      open and access(R_OK|W_OK) fail with EACCES
 *   FAKE_V4L2_FAULT_FILE a path: the fault holds only while a file is there, so
 *                        a test can make the camera busy and free it again.
 *   FAKE_V4L2_UNPLUG_AFTER  N: the camera is unplugged right after its Nth
 *                        frame since it was plugged in: the path is gone (stat,
 *                        access and open give ENOENT), poll on every open
 *                        descriptor gives POLLERR|POLLHUP|POLLPRI (POLLPRI if
 *                        asked for; a poll waiting on one is woken), read()
 *                        and every ioctl and mmap on them fail with ENODEV,
 *                        for good: what the kernel answers on the node of a
 *                        camera gone.
 *   FAKE_V4L2_UNPLUG_FILE   a path: the camera is unplugged when a file is
 *                        there, whatever it is doing, and the file is removed
 *                        (so a test can unplug it while it is idle or while a
 *                        dialog is open, and know when it happened).
 *   FAKE_V4L2_UNPLUG_AT  open: the file unplugs the camera at the next open
 *                        of it instead, right after the open (which gives a
 *                        descriptor that is already dead).
 *   FAKE_V4L2_REPLUG_MS  M: that many milliseconds after an unplug the same
 *                        path is back with its default format and controls;
 *                        descriptors opened before stay dead, as with a real
 *                        camera plugged in again.
 *   FAKE_V4L2_UNPLUGS    K: how many times it is unplugged (default 1; 0: every
 *                        N frames for as long as it streams).
 *   FAKE_V4L2_OLD_KERNEL 1: REQBUFS answers as before Linux 5.0, without
 *                        V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS, and refuses to
 *                        free buffers that are still mapped (EBUSY). By
 *                        default it answers as videobuf2 does now: buffers
 *                        still mapped when REQBUFS frees them are orphaned,
 *                        and their memory goes with the last mapping.
 *   FAKE_V4L2_DAMAGED    N: every Nth MJPG frame is damaged, as cheap webcams'
 *                        now and then are, in turn: cut short (half its bytes),
 *                        garbage in the scan (a run of bytes in the middle of
 *                        the entropy-coded data overwritten, a marker among
 *                        them), not a JPEG at all, empty (bytesused 0).
 *                        The count of damaged frames sent is in the state file.
 *   FAKE_V4L2_HANG_MS    M: the camera hangs M milliseconds, as a wedged USB
 *                        camera (its firmware stuck, a hub resetting) does,
 *                        in the calls FAKE_V4L2_HANG names ("open",
 *                        "streamoff", "close", comma-separated): every
 *                        open() of its node (uvcvideo's open waits for the
 *                        device to resume, O_NONBLOCK or not), STREAMOFF,
 *                        and the camera's last close() (the one that
 *                        releases it: no other descriptor of it open). The
 *                        call then does what it does. While one hangs the
 *                        state file says hanging=open, hanging=streamoff or
 *                        hanging=close; hangs=N counts those begun.
 *   FAKE_V4L2_HANG_FILE  a path: the camera hangs only while a file is there,
 *                        so a test can wedge it once the program is up.
 *   FAKE_V4L2_OVERSIZED  N: every Nth MJPG frame lies about its size: its
 *                        header (SOF) says 65000x65000, the rest is the real
 *                        frame. A frame that FAKE_V4L2_DAMAGED damages is left
 *                        as that made it. The count sent is in the state file.
 *   FAKE_V4L2_CONTROL_TIMEOUT  a control's key (white_balance_temperature,
 *                        brightness ...) or "all": the camera does not answer
 *                        for that control, as a UVC camera whose control
 *                        requests stall: uvcvideo waits its 5 s control
 *                        timeout for each read (GET_CUR) or write (SET_CUR)
 *                        and then fails it with ETIMEDOUT, again on each
 *                        call. So G_CTRL, S_CTRL, G_EXT_CTRLS (the current
 *                        values, not the defaults) and S_EXT_CTRLS on it
 *                        wait FAKE_V4L2_CONTROL_TIMEOUT_MS milliseconds
 *                        (default 5000) and fail with ETIMEDOUT. QUERYCTRL
 *                        and QUERY_EXT_CTRL answer from the driver's memory
 *                        (the ranges), except that a control governed by an
 *                        automatic mode (white balance temperature, exposure
 *                        time) reads its mode's current value for its
 *                        INACTIVE flag, as uvcvideo does: with that mode not
 *                        answering, the query waits and fails the same way.
 *                        QUERYMENU and TRY_EXT_CTRLS do not reach the camera.
 *                        The wait holds no lock: other calls go on meanwhile.
 *                        The state file counts the waits begun (timeouts=N).
 *   FAKE_V4L2_STATE      a file the fake rewrites (atomically, by rename) on
 *                        each change, one "key=value" a line: present=0|1,
 *                        path=/dev/videoN (where it is, or was last),
 *                        format=YUYV 320x240 1/30, streaming=0|1, frames=N,
 *                        damaged=N, oversized=N, unplugs=N, opens=N,
 *                        s_fmt=N and streamon=N (the calls made on the
 *                        camera, refused ones too), then each control
 *                        by its key (brightness,
 *                        white_balance_automatic ...). A test reads a control
 *                        back from here.
 *
 * Controls (ids and names as the kernel's): brightness (an offset to the luma
 * of YUYV frames, so the picture shows it), contrast, gain,
 * power_line_frequency (menu), white_balance_automatic (boolean, flag UPDATE)
 * and white_balance_temperature (INACTIVE while the automatic one is on),
 * auto_exposure (menu 1 = manual, 3 = aperture priority; 0 and 2 are holes,
 * as on UVC cameras; flag UPDATE) and exposure_time_absolute (INACTIVE unless
 * auto_exposure is manual). Inactive controls may still be written; their
 * value counts once they are active.
 *
 * Buffers as videobuf2 has them: REQBUFS and CREATE_BUFS (count 0 asks only)
 * answer with the same capabilities, MMAP and ORPHANED_BUFS; CREATE_BUFS adds
 * buffers of the size its format asks (no smaller than the format set), while
 * streaming too. REQBUFS while streaming is refused (EBUSY); S_FMT while there
 * are buffers is refused (EBUSY), as uvcvideo does. read() and write() give
 * EINVAL (uvcvideo streams only).
 *
 * How it works: a descriptor of the camera is the read end of a pipe that
 * holds one byte per filled buffer, so poll() and GStreamer's GstPoll see the
 * camera ready exactly when DQBUF has a buffer. The buffers live in one memfd
 * that mmap() of the camera's offsets maps. While streaming, a thread fills
 * the oldest queued buffer at the frame rate (a frame comes with no queued
 * buffer is dropped, as a camera drops it). A duplicated descriptor (dup,
 * dup2, dup3, fcntl F_DUPFD) is the same open file, as V4L2 has it:
 * GStreamer's buffer pool streams on a duplicate. On an unplug each of the
 * camera's descriptors has a pipe's write end with no reader put in its place
 * (dup2), which poll() reports as POLLERR, and the pipes' write ends are
 * closed, which wakes a poll waiting on them; poll() and ppoll() then say
 * POLLERR|POLLHUP|POLLPRI of the dead descriptors. One mutex guards the
 * camera; it is taken only for the camera's own descriptors.
 *
 * The library is built without sanitizers. Into a program built with ASan or
 * TSan it is preloaded after the sanitizer's runtime (LD_PRELOAD="libasan.so.N
 * fake.so"), so that the runtime comes first in the library order as it
 * requires, and the calls pass through its interceptors to this library and
 * then to the C library.
 */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE

#include "fake_picture.h"

#include <linux/videodev2.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

/* ------------------------------------------------------------------------ */
/* The C library's own functions                                             */

#define REAL(name, type)                                                        \
    static type real_##name(void)                                               \
    {                                                                           \
        static _Atomic(type) fn;                                                \
        type f = atomic_load_explicit(&fn, memory_order_acquire);              \
        if (!f) {                                                               \
            f = (type)dlsym(RTLD_NEXT, #name);                                  \
            atomic_store_explicit(&fn, f, memory_order_release);               \
        }                                                                       \
        return f;                                                               \
    }

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*open2_fn)(const char*, int);
typedef int (*openat2_fn)(int, const char*, int);
typedef int (*close_fn)(int);
typedef int (*dup_fn)(int);
typedef int (*dup2_fn)(int, int);
typedef int (*dup3_fn)(int, int, int);
typedef int (*fcntl_fn)(int, int, ...);
typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef long (*syscall_fn)(long, ...);
typedef void* (*mmap_fn)(void*, size_t, int, int, int, off_t);
typedef int (*stat_fn)(const char*, struct stat*);
typedef int (*fstat_fn)(int, struct stat*);
typedef int (*fstatat_fn)(int, const char*, struct stat*, int);
typedef int (*statx_fn)(int, const char*, int, unsigned int, struct statx*);
typedef int (*access_fn)(const char*, int);
typedef int (*faccessat_fn)(int, const char*, int, int);
typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef int (*poll_fn)(struct pollfd*, nfds_t, int);
typedef int (*ppoll_fn)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);

REAL(open, open_fn)
REAL(open64, open_fn)
REAL(openat, openat_fn)
REAL(openat64, openat_fn)
REAL(__open_2, open2_fn)
REAL(__open64_2, open2_fn)
REAL(__openat_2, openat2_fn)
REAL(__openat64_2, openat2_fn)
REAL(close, close_fn)
REAL(dup, dup_fn)
REAL(dup2, dup2_fn)
REAL(dup3, dup3_fn)
REAL(fcntl, fcntl_fn)
REAL(fcntl64, fcntl_fn)
REAL(ioctl, ioctl_fn)
REAL(syscall, syscall_fn)
REAL(mmap, mmap_fn)
REAL(mmap64, mmap_fn)
REAL(stat, stat_fn)
REAL(stat64, stat_fn)
REAL(lstat, stat_fn)
REAL(lstat64, stat_fn)
REAL(fstat, fstat_fn)
REAL(fstat64, fstat_fn)
REAL(fstatat, fstatat_fn)
REAL(fstatat64, fstatat_fn)
REAL(statx, statx_fn)
REAL(access, access_fn)
REAL(faccessat, faccessat_fn)
REAL(read, read_fn)
REAL(write, write_fn)
REAL(poll, poll_fn)
REAL(ppoll, ppoll_fn)

/* ------------------------------------------------------------------------ */
/* What the camera is                                                        */

/* kMaxFds: the kernel lets an open file be duplicated up to the process's
 * descriptor limit, so a program that leaks duplicates (GStreamer's orphaned
 * buffer pools) shows the leak here rather than an early EMFILE. */
enum { kMaxFormats = 4, kMaxSizes = 16, kMaxRates = 8, kMaxBuffers = 32, kMaxSessions = 16, kMaxFds = 128 };
enum { kFdLimit = 4096 }; /* the camera's descriptors are kept below this */
enum { kMinors = 16 }; /* the numbers the camera may come back at, from its first */

struct size_mode {
    uint32_t width, height;
    uint32_t fps[kMaxRates];
    int rates;
};

struct format {
    uint32_t fourcc;
    struct size_mode sizes[kMaxSizes];
    int count;
};

enum fault { kNoFault, kBusyOpen, kBusyFormat, kBusyStream, kDenied };

struct control {
    uint32_t id;
    uint32_t type;
    const char* name;
    const char* key;
    int32_t min, max, step, def;
    uint32_t flags;
    const char* menu[4]; /* by index; NULL: a hole */
    int32_t value;
};

static struct control g_controls[] = {
    { V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", "brightness", -64, 64, 1, 0, 0, { 0 }, 0 },
    { V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", "contrast", 0, 64, 1, 32, 0, { 0 }, 0 },
    { V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", "white_balance_automatic",
        0, 1, 1, 1, V4L2_CTRL_FLAG_UPDATE, { 0 }, 0 },
    { V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", "gain", 0, 100, 1, 0, 0, { 0 }, 0 },
    { V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", "power_line_frequency", 0, 2, 1,
        1, 0, { "Disabled", "50 Hz", "60 Hz" }, 0 },
    { V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature",
        "white_balance_temperature", 2800, 6500, 10, 4600, 0, { 0 }, 0 },
    { V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", "auto_exposure", 0, 3, 1, 3,
        V4L2_CTRL_FLAG_UPDATE, { NULL, "Manual Mode", NULL, "Aperture Priority Mode" }, 0 },
    { V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", "exposure_time_absolute", 3,
        2047, 1, 250, 0, { 0 }, 0 },
};
enum { kControls = sizeof g_controls / sizeof g_controls[0] };

enum buffer_state { kDequeued, kQueued, kFilling, kDone };

struct buffer {
    enum buffer_state state;
    size_t offset; /* in the camera's memory, page-aligned: the mmap offset */
    uint32_t length;
    uint32_t bytesused;
    uint32_t sequence;
    struct timeval timestamp;
};

/* One open() of the camera: the descriptors that share it, and the write end
 * of its pipe. */
struct session {
    int used;
    int fds[kMaxFds];
    int nfds;
    int write_end;
    int nonblock;
    int generation; /* the camera's plug-in it was opened on */
    unsigned minor; /* the number it was opened at */
};

static struct {
    int configured;
    char path[256];
    size_t prefix_length; /* of the path without its number */
    char name[32];
    unsigned minor; /* the first number */
    enum fault fault;
    long unplug_after;
    long replug_ms;
    long unplugs; /* 0: no end */
    int old_kernel;
    long damaged_every;
    long hang_ms;
    int hang_streamoff;
    int hang_close;
    int hang_open;
    char hang_path[512];
    long oversized_every;
    char fault_path[512];
    char unplug_path[512];
    int unplug_at_open;
    char state_path[512];
    char silent_control[64]; /* a control's key, "all", or empty */
    long control_timeout_ms;
    struct format formats[kMaxFormats];
    int nformats;
} g_setup;

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_wake; /* a frame is done, streaming stopped, or unplugged */
static atomic_uchar g_fd_session[kFdLimit]; /* session index + 1 */
static struct session g_sessions[kMaxSessions];

static struct {
    int present;
    int generation;
    long unplugs;
    uint32_t fourcc, width, height, fps;
    int owner; /* the session whose buffers they are, or -1 */
    unsigned minor; /* the number it is at now */
    struct buffer buffers[kMaxBuffers];
    int nbuffers;
    size_t used; /* bytes of the memory the buffers take */
    size_t reserved; /* bytes of address space the memory has */
    unsigned memory_serial; /* names the memory of each set of buffers */
    int memfd;
    uint8_t* memory;
    int watching; /* the unplug file's watch started */
    int queued[kMaxBuffers], nqueued; /* oldest first */
    int done[kMaxBuffers], ndone;
    int streaming;
    int stop;
    int producer_started;
    pthread_t producer;
    uint64_t frames;
    uint64_t damaged; /* MJPG frames sent damaged */
    const char* hanging; /* the call hanging now, or "none" */
    long hangs;
    long control_timeouts; /* control requests that waited and timed out */
    long opens, formats_set, stream_ons; /* the calls made, refused ones too */
    uint64_t oversized; /* MJPG frames sent with a header of 65000x65000 */
    uint64_t frames_at_plug; /* g.frames when it was last plugged in */
    uint32_t sequence;
    struct fake_picture* picture;
} g = { .owner = -1, .memfd = -1 };

/* Read without the lock by the path calls (stat, access, open). */
static int present(void)
{
    return __atomic_load_n(&g.present, __ATOMIC_RELAXED);
}

static void set_present(int value)
{
    __atomic_store_n(&g.present, value, __ATOMIC_RELAXED);
}

static unsigned minor_now(void)
{
    return __atomic_load_n(&g.minor, __ATOMIC_RELAXED);
}

/* Whether a camera has ever been unplugged: poll() looks for dead
 * descriptors only then. */
static int g_ever_unplugged;


/* ------------------------------------------------------------------------ */
/* Set-up from the environment                                               */

static uint32_t fourcc_of(const char* text)
{
    return v4l2_fourcc(text[0], text[1], text[2], text[3]);
}

/* "YUYV:1280x720@10,640x480@30+15;MJPG:1920x1080@30" */
static void parse_modes(const char* text)
{
    g_setup.nformats = 0;
    while (*text && g_setup.nformats < kMaxFormats) {
        if (strlen(text) < 5 || text[4] != ':')
            break;
        struct format* f = &g_setup.formats[g_setup.nformats];
        f->fourcc = fourcc_of(text);
        f->count = 0;
        if (f->fourcc != V4L2_PIX_FMT_YUYV && f->fourcc != V4L2_PIX_FMT_MJPEG) {
            fprintf(stderr, "fake camera: format %.4s is not offered (YUYV, MJPG)\n", text);
            break;
        }
        text += 5;
        while (*text && *text != ';' && f->count < kMaxSizes) {
            struct size_mode* s = &f->sizes[f->count];
            char* end;
            s->width = (uint32_t)strtoul(text, &end, 10);
            if (*end != 'x')
                break;
            s->height = (uint32_t)strtoul(end + 1, &end, 10);
            s->rates = 0;
            while (*end == '@' || *end == '+') {
                uint32_t fps = (uint32_t)strtoul(end + 1, &end, 10);
                if (fps && s->rates < kMaxRates)
                    s->fps[s->rates++] = fps;
            }
            if (s->width && s->height && s->width % 2 == 0 && s->rates)
                ++f->count;
            text = *end == ',' ? end + 1 : end;
        }
        if (f->count)
            ++g_setup.nformats;
        text = strchr(text, ';');
        if (!text)
            break;
        ++text;
    }
}

static void reset_to_defaults(void)
{
    for (int i = 0; i < kControls; ++i)
        g_controls[i].value = g_controls[i].def;
    const struct size_mode* first = &g_setup.formats[0].sizes[0];
    g.fourcc = g_setup.formats[0].fourcc;
    g.width = first->width;
    g.height = first->height;
    g.fps = first->fps[0];
}

__attribute__((constructor)) static void set_up(void)
{
    const char* path = getenv("FAKE_V4L2_DEVICE");
    if (!path || !*path || strlen(path) >= sizeof g_setup.path)
        return;
    strcpy(g_setup.path, path);
    const char* digits = path + strlen(path);
    while (digits > path && digits[-1] >= '0' && digits[-1] <= '9')
        --digits;
    if (!*digits)
        return;
    g_setup.prefix_length = (size_t)(digits - path);
    g_setup.minor = (unsigned)strtoul(digits, NULL, 10);
    g.minor = g_setup.minor;
    const char* name = getenv("FAKE_V4L2_NAME");
    snprintf(g_setup.name, sizeof g_setup.name, "%s", name && *name ? name : "Fake USB Camera");
    const char* fault = getenv("FAKE_V4L2_FAULT");
    if (fault && !strcmp(fault, "busy-open"))
        g_setup.fault = kBusyOpen;
    else if (fault && !strcmp(fault, "busy-format"))
        g_setup.fault = kBusyFormat;
    else if (fault && !strcmp(fault, "busy-stream"))
        g_setup.fault = kBusyStream;
    else if (fault && !strcmp(fault, "denied"))
        g_setup.fault = kDenied;
    else if (fault && *fault)
        fprintf(stderr,
            "fake camera: FAKE_V4L2_FAULT=%s is not a fault (busy-open, busy-format, busy-stream, denied)\n", fault);
    const char* fault_file = getenv("FAKE_V4L2_FAULT_FILE");
    if (fault_file && strlen(fault_file) < sizeof g_setup.fault_path)
        strcpy(g_setup.fault_path, fault_file);
    const char* unplug_file = getenv("FAKE_V4L2_UNPLUG_FILE");
    snprintf(g_setup.unplug_path, sizeof g_setup.unplug_path, "%s", unplug_file ? unplug_file : "");
    const char* unplug_at = getenv("FAKE_V4L2_UNPLUG_AT");
    g_setup.unplug_at_open = unplug_at && !strcmp(unplug_at, "open");
    const char* unplug = getenv("FAKE_V4L2_UNPLUG_AFTER");
    g_setup.unplug_after = unplug ? strtol(unplug, NULL, 10) : 0;
    const char* replug = getenv("FAKE_V4L2_REPLUG_MS");
    g_setup.replug_ms = replug ? strtol(replug, NULL, 10) : 0;
    const char* unplugs = getenv("FAKE_V4L2_UNPLUGS");
    g_setup.unplugs = unplugs && *unplugs ? strtol(unplugs, NULL, 10) : 1;
    const char* damaged = getenv("FAKE_V4L2_DAMAGED");
    g_setup.damaged_every = damaged ? strtol(damaged, NULL, 10) : 0;
    const char* hang_ms = getenv("FAKE_V4L2_HANG_MS");
    const char* hang = getenv("FAKE_V4L2_HANG");
    g_setup.hang_ms = hang_ms ? strtol(hang_ms, NULL, 10) : 0;
    g_setup.hang_streamoff = hang && strstr(hang, "streamoff") != NULL;
    g_setup.hang_close = hang && strstr(hang, "close") != NULL;
    g_setup.hang_open = hang && strstr(hang, "open") != NULL;
    const char* hang_file = getenv("FAKE_V4L2_HANG_FILE");
    snprintf(g_setup.hang_path, sizeof g_setup.hang_path, "%s", hang_file ? hang_file : "");
    const char* oversized = getenv("FAKE_V4L2_OVERSIZED");
    g_setup.oversized_every = oversized ? strtol(oversized, NULL, 10) : 0;
    const char* old_kernel = getenv("FAKE_V4L2_OLD_KERNEL");
    g_setup.old_kernel = old_kernel && !strcmp(old_kernel, "1");
    const char* state = getenv("FAKE_V4L2_STATE");
    if (state && strlen(state) < sizeof g_setup.state_path - 8)
        strcpy(g_setup.state_path, state);
    const char* silent = getenv("FAKE_V4L2_CONTROL_TIMEOUT");
    snprintf(g_setup.silent_control, sizeof g_setup.silent_control, "%s", silent ? silent : "");
    const char* timeout_ms = getenv("FAKE_V4L2_CONTROL_TIMEOUT_MS");
    g_setup.control_timeout_ms = timeout_ms && *timeout_ms ? strtol(timeout_ms, NULL, 10) : 5000;
    const char* modes = getenv("FAKE_V4L2_MODES");
    parse_modes(modes && *modes ? modes : "YUYV:640x480@30+15,320x240@30;MJPG:1280x720@30");
    if (!g_setup.nformats) {
        fprintf(stderr, "fake camera: FAKE_V4L2_MODES=\"%s\" gives no mode; no camera\n", modes);
        return;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_wake, &attr);
    pthread_condattr_destroy(&attr);
    reset_to_defaults();
    set_present(1);
    g_setup.configured = 1;
}

/* ------------------------------------------------------------------------ */
/* The state file                                                            */

static void write_state_locked(void)
{
    if (!g_setup.state_path[0])
        return;
    char temporary[sizeof g_setup.state_path + 8];
    snprintf(temporary, sizeof temporary, "%s.new", g_setup.state_path);
    FILE* file = fopen(temporary, "w");
    if (!file)
        return;
    fprintf(file,
        "present=%d\npath=%.*s%u\nformat=%.4s %ux%u 1/%u\nstreaming=%d\nframes=%llu\ndamaged=%llu\noversized=%llu\n"
        "unplugs=%ld\n",
        g.present, (int)g_setup.prefix_length, g_setup.path, g.minor, (const char*)&g.fourcc, g.width, g.height, g.fps, g.streaming, (unsigned long long)g.frames,
        (unsigned long long)g.damaged, (unsigned long long)g.oversized, g.unplugs);
    fprintf(file, "hanging=%s\nhangs=%ld\ntimeouts=%ld\n", g.hanging ? g.hanging : "none", g.hangs,
        g.control_timeouts);
    fprintf(file, "opens=%ld\ns_fmt=%ld\nstreamon=%ld\n", g.opens, g.formats_set, g.stream_ons);
    for (int i = 0; i < kControls; ++i)
        fprintf(file, "%s=%d\n", g_controls[i].key, g_controls[i].value);
    if (fclose(file) == 0)
        rename(temporary, g_setup.state_path);
}

/* ------------------------------------------------------------------------ */
/* Descriptors and sessions                                                  */

static int session_of(int fd)
{
    if (fd < 0 || fd >= kFdLimit)
        return -1;
    return (int)atomic_load_explicit(&g_fd_session[fd], memory_order_relaxed) - 1;
}

static int dead(int s)
{
    return !present() || g_sessions[s].generation != g.generation;
}

static int add_fd_locked(int s, int fd)
{
    struct session* session = &g_sessions[s];
    if (fd >= kFdLimit || session->nfds == kMaxFds)
        return -1;
    session->fds[session->nfds++] = fd;
    atomic_store_explicit(&g_fd_session[fd], (unsigned char)(s + 1), memory_order_relaxed);
    return 0;
}

static void stop_streaming_locked(void);
static void free_buffers_locked(void);

/* Forgets fd (the caller closes or replaces it); the session ends with its
 * last descriptor, and with it its buffers. */
static void drop_fd_locked(int fd)
{
    int s = session_of(fd);
    if (s < 0)
        return;
    atomic_store_explicit(&g_fd_session[fd], 0, memory_order_relaxed);
    struct session* session = &g_sessions[s];
    for (int i = 0; i < session->nfds; ++i)
        if (session->fds[i] == fd) {
            session->fds[i] = session->fds[--session->nfds];
            break;
        }
    if (session->nfds)
        return;
    if (g.owner == s) {
        stop_streaming_locked();
        free_buffers_locked();
    }
    if (session->write_end >= 0)
        real_close()(session->write_end);
    memset(session, 0, sizeof *session);
}

/* The fault set up, if it holds now. */
static int faulty(enum fault fault)
{
    if (g_setup.fault != fault)
        return 0;
    struct stat st;
    return !g_setup.fault_path[0] || real_stat()(g_setup.fault_path, &st) == 0;
}

static void unplug_locked(int from_producer);
static void watch_unplug_file(void);

/* Whether the unplug file is there now. */
static int unplug_file_there(void)
{
    struct stat st;
    return g_setup.unplug_path[0] && real_stat()(g_setup.unplug_path, &st) == 0;
}

/* Unplugs the camera for the unplug file, then removes the file: once it is
 * gone, the state file says the unplug. */
static void unplug_for_file_locked(void)
{
    unplug_locked(0);
    unlink(g_setup.unplug_path);
}

static void hang_in(const char* call);
static int wedged(void);

static int open_camera(unsigned minor, int flags)
{
    if (g_setup.hang_open && wedged())
        hang_in("open");
    watch_unplug_file();
    if (!present() || minor != minor_now()) {
        errno = ENOENT;
        return -1;
    }
    pthread_mutex_lock(&g_lock);
    ++g.opens;
    write_state_locked();
    pthread_mutex_unlock(&g_lock);
    if (faulty(kBusyOpen)) {
        errno = EBUSY;
        return -1;
    }
    if (faulty(kDenied)) {
        errno = EACCES;
        return -1;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    if (!(flags & O_CLOEXEC))
        real_fcntl()(ends[0], F_SETFD, 0);
    pthread_mutex_lock(&g_lock);
    int s = 0;
    while (s < kMaxSessions && g_sessions[s].used)
        ++s;
    if (s == kMaxSessions || ends[0] >= kFdLimit) {
        pthread_mutex_unlock(&g_lock);
        real_close()(ends[0]);
        real_close()(ends[1]);
        errno = EMFILE;
        return -1;
    }
    g_sessions[s] = (struct session) { .used = 1, .write_end = ends[1], .nonblock = (flags & O_NONBLOCK) != 0,
        .generation = g.generation, .minor = g.minor };
    add_fd_locked(s, ends[0]);
    /* Pulled out while it was being opened: the open went through, the
     * descriptor is dead at once. */
    if (g_setup.unplug_at_open && present() && unplug_file_there())
        unplug_for_file_locked();
    pthread_mutex_unlock(&g_lock);
    return ends[0];
}

/* What udev's sysfs says of the node: v4l2-ctl and libudev read it. */
static int open_uevent(void)
{
    int fd = memfd_create("fake-v4l2-uevent", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[384];
    const char* name = strncmp(g_setup.path, "/dev/", 5) ? g_setup.path : g_setup.path + 5;
    int n = snprintf(text, sizeof text, "MAJOR=81\nMINOR=%u\nDEVNAME=%.*s%u\n", minor_now(),
        (int)(g_setup.prefix_length - (size_t)(name - g_setup.path)), name, minor_now());
    if (write(fd, text, (size_t)n) != n || lseek(fd, 0, SEEK_SET) != 0) {
        real_close()(fd);
        return -1;
    }
    return fd;
}

/* The number of a path the camera claims (its own and the kMinors after
 * it, where it may come back), or -1. */
__attribute__((noinline)) static long claimed_minor(const char* path)
{
    if (!g_setup.configured || !path || strncmp(path, g_setup.path, g_setup.prefix_length) != 0)
        return -1;
    const char* digits = path + g_setup.prefix_length;
    if (*digits < '0' || *digits > '9' || (*digits == '0' && digits[1]))
        return -1;
    char* end;
    unsigned long minor = strtoul(digits, &end, 10);
    if (*end || minor < g_setup.minor || minor >= g_setup.minor + kMinors)
        return -1;
    return (long)minor;
}

static int is_camera(const char* path)
{
    return claimed_minor(path) >= 0;
}

__attribute__((noinline)) static int is_uevent(const char* path)
{
    if (!g_setup.configured || !path || !present())
        return 0;
    char uevent[64];
    snprintf(uevent, sizeof uevent, "/sys/dev/char/81:%u/uevent", minor_now());
    return !strcmp(path, uevent);
}

/* ------------------------------------------------------------------------ */
/* Unplug and back                                                           */

static void* replug(void* unused)
{
    (void)unused;
    struct timespec delay = { g_setup.replug_ms / 1000, (g_setup.replug_ms % 1000) * 1000000L };
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
    pthread_mutex_lock(&g_lock);
    reset_to_defaults();
    g.frames_at_plug = g.frames;
    /* The lowest number no descriptor of before still holds. */
    unsigned minor = g_setup.minor;
    for (int s = 0; s < kMaxSessions && minor < g_setup.minor + kMinors - 1; ++s)
        if (g_sessions[s].used && g_sessions[s].minor == minor) {
            ++minor;
            s = -1;
        }
    __atomic_store_n(&g.minor, minor, __ATOMIC_RELAXED);
    set_present(1);
    write_state_locked();
    pthread_mutex_unlock(&g_lock);
    return NULL;
}

/* Stops the producer thread and waits for it, the lock let go meanwhile (the
 * producer takes it for each frame). */
static void join_producer_locked(void)
{
    pthread_t producer = g.producer;
    g.producer_started = 0;
    g.stop = 1;
    pthread_cond_broadcast(&g_wake);
    pthread_mutex_unlock(&g_lock);
    pthread_join(producer, NULL);
    pthread_mutex_lock(&g_lock);
}

/* From the producer (which ends after this: nobody joins it) or from
 * another thread (which stops the producer first). */
static void unplug_locked(int from_producer)
{
    if (from_producer) {
        g.producer_started = 0;
        pthread_detach(pthread_self());
    } else if (g.producer_started) {
        join_producer_locked();
        if (!present())
            return; /* the producer unplugged it meanwhile */
    }
    __atomic_store_n(&g_ever_unplugged, 1, __ATOMIC_RELAXED);
    /* Gone before any poller is woken: a poll that wakes finds its
     * descriptor dead and answers as the kernel does. */
    set_present(0);
    ++g.generation;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        real_close()(ends[0]); /* a write end without a reader polls as POLLERR */
        for (int s = 0; s < kMaxSessions; ++s)
            for (int i = 0; g_sessions[s].used && i < g_sessions[s].nfds; ++i)
                real_dup3()(ends[1], g_sessions[s].fds[i], O_CLOEXEC);
        real_close()(ends[1]);
    }
    /* A poll already waiting holds the read end it began with: the write
     * end closed, it wakes (POLLHUP), as the kernel wakes its pollers. */
    for (int s = 0; s < kMaxSessions; ++s)
        if (g_sessions[s].used && g_sessions[s].write_end >= 0) {
            real_close()(g_sessions[s].write_end);
            g_sessions[s].write_end = -1;
        }
    ++g.unplugs;
    /* The dead sessions' buffers go (the program's own mappings of them
     * stay valid), so that the camera plugged in again can be opened
     * afresh. */
    g.streaming = 0;
    g.stop = 1;
    g.ndone = g.nqueued = 0;
    free_buffers_locked();
    pthread_cond_broadcast(&g_wake);
    write_state_locked();
    if (g_setup.replug_ms > 0) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, replug, NULL) == 0)
            pthread_detach(thread);
    }
}

/* Unplugs the camera when the unplug file is there, whatever it is doing. */
static void* unplug_watch(void* unused)
{
    (void)unused;
    for (;;) {
        struct timespec delay = { 0, 20000000L };
        nanosleep(&delay, NULL);
        if (!present())
            continue;
        pthread_mutex_lock(&g_lock);
        if (present() && unplug_file_there())
            unplug_for_file_locked();
        pthread_mutex_unlock(&g_lock);
    }
    return NULL;
}

/* Started at the first open, not at load: only a program that uses the
 * camera has the thread. */
static void watch_unplug_file(void)
{
    if (!g_setup.unplug_path[0] || g_setup.unplug_at_open)
        return;
    pthread_mutex_lock(&g_lock);
    if (!g.watching) {
        pthread_t thread;
        g.watching = pthread_create(&thread, NULL, unplug_watch, NULL) == 0;
        if (g.watching)
            pthread_detach(thread);
    }
    pthread_mutex_unlock(&g_lock);
}

/* ------------------------------------------------------------------------ */
/* Frames                                                                    */

static size_t size_image(void)
{
    return fake_picture_size_image(g.fourcc, g.width, g.height);
}

static struct timespec after(struct timespec t, long nanoseconds)
{
    t.tv_nsec += nanoseconds;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

static int earlier(struct timespec a, struct timespec b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

static int32_t value_of(uint32_t id);

/* Brightness, as a camera applies it: an offset to the luma of its YUYV. */
static void brighten_yuyv(uint8_t* frame, size_t length, int32_t brightness)
{
    for (size_t i = 0; i < length; i += 2) {
        int y = frame[i] + brightness;
        frame[i] = (uint8_t)(y < 0 ? 0 : y > 255 ? 255 : y);
    }
}

/* Damages an MJPG frame of `length` bytes in the way `kind` (0-3) says, and
 * returns its new length. */
static size_t damage_jpeg(uint8_t* frame, size_t length, unsigned kind)
{
    switch (kind % 4) {
    case 0: /* cut short */
        return length / 2;
    case 1: { /* garbage in the scan: a pseudo-random run with a marker in it */
        uint32_t x = 2463534242u;
        size_t run = length / 8;
        uint8_t* at = frame + length / 2;
        for (size_t i = 0; i < run; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            at[i] = (uint8_t)x;
        }
        at[run / 2] = 0xFF;
        at[run / 2 + 1] = 0xD9;
        return length;
    }
    case 2: /* not a JPEG at all */
        memset(frame, 'x', length);
        return length;
    default: /* empty */
        return 0;
    }
}

/* Makes an MJPG frame of `length` bytes say in its header (the SOF segment)
 * that it is 65000x65000; the rest stays the real frame. Returns whether it
 * found the header. */
static int oversize_jpeg(uint8_t* frame, size_t length)
{
    size_t at = 2; /* after SOI: segments, each a marker and a length */
    while (at + 9 < length && frame[at] == 0xFF) {
        const uint8_t marker = frame[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const unsigned size = 65000;
            frame[at + 5] = frame[at + 7] = (uint8_t)(size >> 8);
            frame[at + 6] = frame[at + 8] = (uint8_t)size;
            return 1;
        }
        at += 2 + ((size_t)frame[at + 2] << 8 | frame[at + 3]);
    }
    return 0;
}

/* Fills the oldest queued buffer at each frame time. The buffer is filled
 * without the lock; streaming stops only after this thread is joined, so its
 * memory stays while it is written. */
static void* produce(void* unused)
{
    (void)unused;
    pthread_mutex_lock(&g_lock);
    const long interval = 1000000000L / (long)g.fps;
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!g.stop) {
        while (!g.stop && pthread_cond_timedwait(&g_wake, &g_lock, &next) != ETIMEDOUT) {
        }
        if (g.stop)
            break;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        next = after(next, interval);
        if (earlier(next, now)) /* fell behind (a stopped process): no burst of frames */
            next = after(now, interval);
        const uint32_t sequence = g.sequence++;
        if (!g.nqueued)
            continue; /* no buffer to put it in: dropped, as a camera drops it */
        const int index = g.queued[0];
        memmove(g.queued, g.queued + 1, sizeof g.queued[0] * (size_t)--g.nqueued);
        struct buffer* b = &g.buffers[index];
        b->state = kFilling;
        uint8_t* memory = g.memory + b->offset;
        const size_t room = size_image() < b->length ? size_image() : b->length;
        const uint64_t number = g.frames;
        const int32_t brightness = value_of(V4L2_CID_BRIGHTNESS);
        pthread_mutex_unlock(&g_lock);
        size_t length = fake_picture_frame(g.picture, number, memory, room);
        if (g.fourcc == V4L2_PIX_FMT_YUYV && brightness)
            brighten_yuyv(memory, length, brightness);
        const int damage = g.fourcc == V4L2_PIX_FMT_MJPEG && g_setup.damaged_every > 0
            && number % (uint64_t)g_setup.damaged_every == (uint64_t)g_setup.damaged_every - 1;
        if (damage)
            length = damage_jpeg(memory, length, (unsigned)(number / (uint64_t)g_setup.damaged_every));
        const int oversize = g.fourcc == V4L2_PIX_FMT_MJPEG && !damage && g_setup.oversized_every > 0
            && number % (uint64_t)g_setup.oversized_every == (uint64_t)g_setup.oversized_every - 1
            && oversize_jpeg(memory, length);
        pthread_mutex_lock(&g_lock);
        g.damaged += damage;
        g.oversized += oversize;
        if (g.stop)
            break;
        b->bytesused = (uint32_t)length;
        b->sequence = sequence;
        b->timestamp.tv_sec = now.tv_sec;
        b->timestamp.tv_usec = now.tv_nsec / 1000;
        b->state = kDone;
        g.done[g.ndone++] = index;
        if (real_write()(g_sessions[g.owner].write_end, "", 1) != 1)
            fprintf(stderr, "fake camera: cannot mark a frame ready: %s\n", strerror(errno));
        pthread_cond_broadcast(&g_wake);
        ++g.frames;
        if (g_setup.unplug_after > 0 && g.frames - g.frames_at_plug == (uint64_t)g_setup.unplug_after
            && (g_setup.unplugs == 0 || g.unplugs < g_setup.unplugs)) {
            unplug_locked(1);
            break;
        }
    }
    pthread_mutex_unlock(&g_lock);
    return NULL;
}

static int start_streaming_locked(void)
{
    if (g.streaming)
        return 0;
    fake_picture_free(g.picture);
    g.picture = fake_picture_new(g.fourcc, g.width, g.height);
    if (!g.picture)
        return -ENOMEM;
    g.stop = 0;
    if (pthread_create(&g.producer, NULL, produce, NULL) != 0)
        return -ENOMEM;
    g.producer_started = 1;
    g.streaming = 1;
    write_state_locked();
    return 0;
}

/* All buffers come back to the program, neither queued nor done. */
static void stop_streaming_locked(void)
{
    g.streaming = 0;
    if (g.producer_started)
        join_producer_locked();
    /* the pipe's bytes for frames nobody dequeued */
    char drain[kMaxBuffers];
    if (g.ndone && g.owner >= 0 && g_sessions[g.owner].nfds && !dead(g.owner))
        if (real_read()(g_sessions[g.owner].fds[0], drain, (size_t)g.ndone) < 0)
            fprintf(stderr, "fake camera: cannot drain the ready marks: %s\n", strerror(errno));
    g.ndone = g.nqueued = 0;
    for (int i = 0; i < g.nbuffers; ++i)
        g.buffers[i].state = kDequeued;
    pthread_cond_broadcast(&g_wake);
    write_state_locked();
}

static void free_buffers_locked(void)
{
    if (g.memory)
        munmap(g.memory, g.reserved);
    if (g.memfd >= 0)
        real_close()(g.memfd);
    g.memory = NULL;
    g.memfd = -1;
    g.nbuffers = 0;
    g.used = g.reserved = 0;
    g.owner = -1;
}

static size_t page_aligned(size_t bytes)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return (bytes + page - 1) / page * page;
}

/* The largest frame of any mode offered. */
static size_t largest_image(void)
{
    size_t largest = 0;
    for (int f = 0; f < g_setup.nformats; ++f)
        for (int i = 0; i < g_setup.formats[f].count; ++i) {
            const struct size_mode* m = &g_setup.formats[f].sizes[i];
            size_t size = fake_picture_size_image(g_setup.formats[f].fourcc, m->width, m->height);
            largest = size > largest ? size : largest;
        }
    return largest;
}

/* Adds `count` buffers of `length` bytes each for session s, after those it
 * has. The memory is one memfd, the buffers one after another in it (each
 * page-aligned, as videobuf2 gives their offsets); this library maps room for
 * kMaxBuffers buffers of twice the largest frame once, so that the buffers
 * added while streaming leave the producer's mapping where it is. */
static int allocate_buffers_locked(int s, uint32_t count, uint32_t length)
{
    if (!g.memory) {
        g.reserved = page_aligned(2 * largest_image()) * kMaxBuffers;
        char name[48];
        snprintf(name, sizeof name, "fake-v4l2-buffers-%u", ++g.memory_serial);
        g.memfd = memfd_create(name, MFD_CLOEXEC);
        void* memory = g.memfd < 0 ? MAP_FAILED
                                   : real_mmap()(NULL, g.reserved, PROT_READ | PROT_WRITE,
                                         MAP_SHARED | MAP_NORESERVE, g.memfd, 0);
        if (memory == MAP_FAILED) {
            free_buffers_locked();
            return -ENOMEM;
        }
        g.memory = memory;
        g.used = 0;
        g.nbuffers = 0;
    }
    const size_t stride = page_aligned(length);
    if (g.used + stride * count > g.reserved || ftruncate(g.memfd, (off_t)(g.used + stride * count)) != 0) {
        if (!g.nbuffers)
            free_buffers_locked();
        return -ENOMEM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        g.buffers[g.nbuffers++] = (struct buffer) { .state = kDequeued, .offset = g.used, .length = length };
        g.used += stride;
    }
    g.owner = s;
    return 0;
}

/* Whether the program still maps the buffers (besides this library's own
 * mapping of them): /proc/self/maps names the memfd on each mapping. */
static int buffers_mapped(void)
{
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return 0;
    char name[48], line[512];
    snprintf(name, sizeof name, "/memfd:fake-v4l2-buffers-%u ", g.memory_serial);
    int mappings = 0;
    while (fgets(line, sizeof line, maps))
        mappings += strstr(line, name) != NULL;
    fclose(maps);
    return mappings > 1;
}

/* ------------------------------------------------------------------------ */
/* Formats                                                                   */

static const struct format* find_format(uint32_t fourcc)
{
    for (int i = 0; i < g_setup.nformats; ++i)
        if (g_setup.formats[i].fourcc == fourcc)
            return &g_setup.formats[i];
    return NULL;
}

static const struct size_mode* find_size(const struct format* f, uint32_t width, uint32_t height)
{
    for (int i = 0; f && i < f->count; ++i)
        if (f->sizes[i].width == width && f->sizes[i].height == height)
            return &f->sizes[i];
    return NULL;
}

static const struct size_mode* nearest_size(const struct format* f, uint32_t width, uint32_t height)
{
    const struct size_mode* best = &f->sizes[0];
    long bestDistance = -1;
    for (int i = 0; i < f->count; ++i) {
        long distance = labs((long)f->sizes[i].width - (long)width) + labs((long)f->sizes[i].height - (long)height);
        if (bestDistance < 0 || distance < bestDistance) {
            best = &f->sizes[i];
            bestDistance = distance;
        }
    }
    return best;
}

static uint32_t nearest_rate(const struct size_mode* s, uint32_t fps)
{
    uint32_t best = s->fps[0];
    for (int i = 1; i < s->rates; ++i)
        if (labs((long)s->fps[i] - (long)fps) < labs((long)best - (long)fps))
            best = s->fps[i];
    return best;
}

static void fill_pix(struct v4l2_pix_format* pix, uint32_t fourcc, uint32_t width, uint32_t height)
{
    memset(pix, 0, sizeof *pix);
    pix->width = width;
    pix->height = height;
    pix->pixelformat = fourcc;
    pix->field = V4L2_FIELD_NONE;
    pix->bytesperline = fourcc == V4L2_PIX_FMT_YUYV ? width * 2 : 0;
    pix->sizeimage = (uint32_t)fake_picture_size_image(fourcc, width, height);
    pix->colorspace = V4L2_COLORSPACE_SRGB;
    pix->priv = V4L2_PIX_FMT_PRIV_MAGIC;
    pix->ycbcr_enc = V4L2_YCBCR_ENC_601;
    pix->quantization = fourcc == V4L2_PIX_FMT_YUYV ? V4L2_QUANTIZATION_LIM_RANGE : V4L2_QUANTIZATION_FULL_RANGE;
    pix->xfer_func = V4L2_XFER_FUNC_SRGB;
}

/* TRY_FMT and S_FMT: an unknown format becomes the first one offered and a
 * size the nearest offered, as drivers do. */
static int try_format(struct v4l2_format* f)
{
    if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return -EINVAL;
    const struct format* format = find_format(f->fmt.pix.pixelformat);
    if (!format)
        format = &g_setup.formats[0];
    const struct size_mode* size = nearest_size(format, f->fmt.pix.width, f->fmt.pix.height);
    fill_pix(&f->fmt.pix, format->fourcc, size->width, size->height);
    return 0;
}

static int set_format(struct v4l2_format* f)
{
    ++g.formats_set;
    if (faulty(kBusyFormat) || g.nbuffers) {
        write_state_locked();
        return -EBUSY;
    }
    int r = try_format(f);
    if (r)
        return r;
    g.fourcc = f->fmt.pix.pixelformat;
    g.width = f->fmt.pix.width;
    g.height = f->fmt.pix.height;
    g.fps = nearest_rate(find_size(find_format(g.fourcc), g.width, g.height), g.fps);
    write_state_locked();
    return 0;
}

static int stream_parm(struct v4l2_streamparm* p, int set)
{
    if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return -EINVAL;
    if (set) {
        if (g.streaming)
            return -EBUSY;
        const struct v4l2_fract* t = &p->parm.capture.timeperframe;
        uint32_t fps = t->numerator && t->denominator ? (t->denominator + t->numerator / 2) / t->numerator : g.fps;
        g.fps = nearest_rate(find_size(find_format(g.fourcc), g.width, g.height), fps);
        write_state_locked();
    }
    memset(&p->parm, 0, sizeof p->parm);
    p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    p->parm.capture.timeperframe.numerator = 1;
    p->parm.capture.timeperframe.denominator = g.fps;
    return 0;
}

static int enum_format(struct v4l2_fmtdesc* d)
{
    if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= (uint32_t)g_setup.nformats)
        return -EINVAL;
    const uint32_t fourcc = g_setup.formats[d->index].fourcc;
    const uint32_t index = d->index, type = d->type;
    memset(d, 0, sizeof *d);
    d->index = index;
    d->type = type;
    d->pixelformat = fourcc;
    d->flags = fourcc == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
    snprintf((char*)d->description, sizeof d->description, "%s",
        fourcc == V4L2_PIX_FMT_MJPEG ? "Motion-JPEG" : "YUYV 4:2:2");
    return 0;
}

static int enum_sizes(struct v4l2_frmsizeenum* e)
{
    const struct format* f = find_format(e->pixel_format);
    if (!f || e->index >= (uint32_t)f->count)
        return -EINVAL;
    e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
    e->discrete.width = f->sizes[e->index].width;
    e->discrete.height = f->sizes[e->index].height;
    return 0;
}

static int enum_intervals(struct v4l2_frmivalenum* e)
{
    const struct size_mode* s = find_size(find_format(e->pixel_format), e->width, e->height);
    if (!s || e->index >= (uint32_t)s->rates)
        return -EINVAL;
    e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
    e->discrete.numerator = 1;
    e->discrete.denominator = s->fps[e->index];
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Buffers                                                                   */

static uint32_t buffer_capabilities(void)
{
    return V4L2_BUF_CAP_SUPPORTS_MMAP | (g_setup.old_kernel ? 0 : V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS);
}

/* In uvcvideo's order: another open file's buffers (its privileges) first,
 * then videobuf2's checks. */
static int request_buffers(int s, struct v4l2_requestbuffers* r)
{
    if (faulty(kBusyFormat) || (g.owner >= 0 && g.owner != s))
        return -EBUSY;
    memset(r->reserved, 0, sizeof r->reserved);
    r->capabilities = buffer_capabilities();
    if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP)
        return -EINVAL;
    if (g.streaming)
        return -EBUSY;
    if (g.owner == s) {
        if (g_setup.old_kernel && buffers_mapped())
            return -EBUSY; /* before 5.0: "memory in use, cannot free" */
        stop_streaming_locked();
        free_buffers_locked();
    }
    if (r->count == 0)
        return 0;
    if (r->count < 2)
        r->count = 2;
    if (r->count > kMaxBuffers)
        r->count = kMaxBuffers;
    return allocate_buffers_locked(s, r->count, (uint32_t)size_image());
}

/* Count 0 only asks (the capabilities, the index the next buffer would
 * have); otherwise buffers of the format's sizeimage are added, no smaller
 * than the format set needs, up to videobuf2's 32. */
static int create_buffers(int s, struct v4l2_create_buffers* c)
{
    if (faulty(kBusyFormat) || (g.owner >= 0 && g.owner != s))
        return -EBUSY;
    c->capabilities = buffer_capabilities();
    c->index = g.owner == s ? (uint32_t)g.nbuffers : 0;
    const int bad = c->memory != V4L2_MEMORY_MMAP || c->format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (bad || c->count == 0)
        return bad ? -EINVAL : 0;
    const uint32_t length = c->format.fmt.pix.sizeimage;
    if (length == 0 || length < size_image())
        return -EINVAL;
    const int have = g.owner == s ? g.nbuffers : 0;
    if (have == kMaxBuffers)
        return -ENOBUFS;
    if (c->count > (uint32_t)(kMaxBuffers - have))
        c->count = (uint32_t)(kMaxBuffers - have);
    return allocate_buffers_locked(s, c->count, length);
}

static void describe_buffer(int index, struct v4l2_buffer* b)
{
    const struct buffer* ours = &g.buffers[index];
    memset(b, 0, sizeof *b);
    b->index = (uint32_t)index;
    b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b->memory = V4L2_MEMORY_MMAP;
    b->field = V4L2_FIELD_NONE;
    b->m.offset = (uint32_t)ours->offset;
    b->length = ours->length;
    b->bytesused = ours->bytesused;
    b->sequence = ours->sequence;
    b->timestamp = ours->timestamp;
    b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
    if (ours->state == kQueued || ours->state == kFilling)
        b->flags |= V4L2_BUF_FLAG_QUEUED;
    if (ours->state == kDone)
        b->flags |= V4L2_BUF_FLAG_DONE;
}

static int buffer_index(int s, const struct v4l2_buffer* b)
{
    if (g.owner != s)
        return g.owner < 0 ? -EINVAL : -EBUSY;
    if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= (uint32_t)g.nbuffers)
        return -EINVAL;
    return (int)b->index;
}

static int query_buffer(int s, struct v4l2_buffer* b)
{
    int index = buffer_index(s, b);
    if (index < 0)
        return index;
    describe_buffer(index, b);
    return 0;
}

static int queue_buffer(int s, struct v4l2_buffer* b)
{
    int index = buffer_index(s, b);
    if (index < 0)
        return index;
    if (b->memory != V4L2_MEMORY_MMAP || g.buffers[index].state != kDequeued)
        return -EINVAL;
    g.buffers[index].state = kQueued;
    g.queued[g.nqueued++] = index;
    describe_buffer(index, b);
    return 0;
}

static int dequeue_buffer(int s, struct v4l2_buffer* b)
{
    if (g.owner != s)
        return g.owner < 0 ? -EINVAL : -EBUSY;
    if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return -EINVAL;
    while (!g.ndone) {
        if (!g.streaming)
            return -EINVAL;
        if (g_sessions[s].nonblock)
            return -EAGAIN;
        pthread_cond_wait(&g_wake, &g_lock);
        if (dead(s))
            return -ENODEV;
    }
    const int index = g.done[0];
    memmove(g.done, g.done + 1, sizeof g.done[0] * (size_t)--g.ndone);
    char mark;
    if (real_read()(g_sessions[s].fds[0], &mark, 1) != 1)
        fprintf(stderr, "fake camera: a frame's ready mark is missing\n");
    g.buffers[index].state = kDequeued;
    describe_buffer(index, b);
    return 0;
}

static int stream_on(int s, const int* type)
{
    if (*type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return -EINVAL;
    ++g.stream_ons;
    if (g.owner != s || faulty(kBusyStream)) {
        write_state_locked();
        return g.owner != s ? (g.owner < 0 ? -EINVAL : -EBUSY) : -ENOSPC;
    }
    return start_streaming_locked();
}

static int stream_off(int s, const int* type)
{
    if (*type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return -EINVAL;
    if (g.owner < 0)
        return 0;
    if (g.owner != s)
        return -EBUSY;
    stop_streaming_locked();
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Controls                                                                  */

static struct control* find_control(uint32_t id)
{
    for (int i = 0; i < kControls; ++i)
        if (g_controls[i].id == id)
            return &g_controls[i];
    return NULL;
}

static int32_t value_of(uint32_t id)
{
    return find_control(id)->value;
}

static uint32_t flags_of(const struct control* c)
{
    uint32_t flags = c->flags;
    if (c->id == V4L2_CID_WHITE_BALANCE_TEMPERATURE && value_of(V4L2_CID_AUTO_WHITE_BALANCE))
        flags |= V4L2_CTRL_FLAG_INACTIVE;
    if (c->id == V4L2_CID_EXPOSURE_ABSOLUTE && value_of(V4L2_CID_EXPOSURE_AUTO) != V4L2_EXPOSURE_MANUAL)
        flags |= V4L2_CTRL_FLAG_INACTIVE;
    return flags;
}

/* The control an id names, or with V4L2_CTRL_FLAG_NEXT_CTRL the first after it
 * (the table is in id order). */
static struct control* query_target(uint32_t id)
{
    const uint32_t next = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    if (!(id & next))
        return find_control(id);
    if (!(id & V4L2_CTRL_FLAG_NEXT_CTRL))
        return NULL; /* compound controls only: there are none */
    id &= ~next;
    for (int i = 0; i < kControls; ++i)
        if (g_controls[i].id > id)
            return &g_controls[i];
    return NULL;
}

static int query_control(struct v4l2_queryctrl* q)
{
    struct control* c = query_target(q->id);
    if (!c)
        return -EINVAL;
    memset(q, 0, sizeof *q);
    q->id = c->id;
    q->type = c->type;
    snprintf((char*)q->name, sizeof q->name, "%s", c->name);
    q->minimum = c->min;
    q->maximum = c->max;
    q->step = c->step;
    q->default_value = c->def;
    q->flags = flags_of(c);
    return 0;
}

static int query_ext_control(struct v4l2_query_ext_ctrl* q)
{
    struct control* c = query_target(q->id);
    if (!c)
        return -EINVAL;
    memset(q, 0, sizeof *q);
    q->id = c->id;
    q->type = c->type;
    snprintf(q->name, sizeof q->name, "%s", c->name);
    q->minimum = c->min;
    q->maximum = c->max;
    q->step = (uint64_t)c->step;
    q->default_value = c->def;
    q->flags = flags_of(c);
    q->elem_size = sizeof(int32_t);
    q->elems = 1;
    return 0;
}

static int query_menu(struct v4l2_querymenu* m)
{
    const struct control* c = find_control(m->id);
    if (!c || c->type != V4L2_CTRL_TYPE_MENU || m->index < (uint32_t)c->min || m->index > (uint32_t)c->max
        || !c->menu[m->index])
        return -EINVAL;
    const uint32_t id = m->id, index = m->index;
    memset(m, 0, sizeof *m);
    m->id = id;
    m->index = index;
    snprintf((char*)m->name, sizeof m->name, "%s", c->menu[index]);
    return 0;
}

/* The value as the kernel's control framework stores it: integers clamped and
 * rounded to the step, booleans 0 or 1, menus refused out of range or on a
 * hole. */
static int check_value(const struct control* c, int32_t* value)
{
    switch (c->type) {
    case V4L2_CTRL_TYPE_BOOLEAN:
        *value = *value != 0;
        return 0;
    case V4L2_CTRL_TYPE_MENU:
        if (*value < c->min || *value > c->max)
            return -ERANGE;
        return c->menu[*value] ? 0 : -EINVAL;
    default: {
        int64_t v = *value < c->min ? c->min : *value > c->max ? c->max : *value;
        v = c->min + (v - c->min + c->step / 2) / c->step * c->step;
        if (v > c->max)
            v -= c->step;
        *value = (int32_t)v;
        return 0;
    }
    }
}

static int set_control_value(struct control* c, int32_t value, int store)
{
    int r = check_value(c, &value);
    if (r == 0 && store && c->value != value) {
        c->value = value;
        write_state_locked();
    }
    return r;
}

static int get_control(struct v4l2_control* ctrl)
{
    const struct control* c = find_control(ctrl->id);
    if (!c)
        return -EINVAL;
    ctrl->value = c->value;
    return 0;
}

static int set_control(struct v4l2_control* ctrl)
{
    struct control* c = find_control(ctrl->id);
    if (!c)
        return -EINVAL;
    int r = set_control_value(c, ctrl->value, 1);
    if (r == 0)
        ctrl->value = c->value;
    return r;
}

enum ext_op { kGet, kTry, kSet };

/* All or nothing: every control is checked before any is written. */
static int ext_controls(struct v4l2_ext_controls* e, enum ext_op op)
{
    const int defaults = e->which == V4L2_CTRL_WHICH_DEF_VAL;
    if (defaults && op != kGet)
        return -EINVAL;
    for (uint32_t i = 0; i < e->count; ++i) {
        struct control* c = find_control(e->controls[i].id);
        int32_t value = e->controls[i].value;
        int r = !c ? -EINVAL : op == kGet ? 0 : check_value(c, &value);
        if (r) {
            e->error_idx = op == kSet ? e->count : i;
            return r;
        }
    }
    for (uint32_t i = 0; i < e->count; ++i) {
        struct control* c = find_control(e->controls[i].id);
        if (op == kGet)
            e->controls[i].value = defaults ? c->def : c->value;
        else
            set_control_value(c, e->controls[i].value, op == kSet);
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* The ioctls                                                                */

static int query_capabilities(struct v4l2_capability* cap)
{
    memset(cap, 0, sizeof *cap);
    snprintf((char*)cap->driver, sizeof cap->driver, "uvcvideo");
    snprintf((char*)cap->card, sizeof cap->card, "%s", g_setup.name);
    snprintf((char*)cap->bus_info, sizeof cap->bus_info, "usb-0000:00:14.0-%u", g_setup.minor + 1);
    cap->version = (6u << 16) | (1u << 8);
    cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
}

static int enum_input(struct v4l2_input* input)
{
    if (input->index != 0)
        return -EINVAL;
    memset(input, 0, sizeof *input);
    snprintf((char*)input->name, sizeof input->name, "Camera 1");
    input->type = V4L2_INPUT_TYPE_CAMERA;
    return 0;
}

static int camera_ioctl_locked(int s, unsigned long request, void* arg)
{
    if (dead(s))
        return -ENODEV;
    switch (request) {
    case VIDIOC_QUERYCAP:
        return query_capabilities(arg);
    case VIDIOC_ENUMINPUT:
        return enum_input(arg);
    case VIDIOC_G_INPUT:
        *(int*)arg = 0;
        return 0;
    case VIDIOC_S_INPUT:
        return *(int*)arg == 0 ? 0 : -EINVAL;
    case VIDIOC_ENUM_FMT:
        return enum_format(arg);
    case VIDIOC_ENUM_FRAMESIZES:
        return enum_sizes(arg);
    case VIDIOC_ENUM_FRAMEINTERVALS:
        return enum_intervals(arg);
    case VIDIOC_G_FMT: {
        struct v4l2_format* f = arg;
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        fill_pix(&f->fmt.pix, g.fourcc, g.width, g.height);
        return 0;
    }
    case VIDIOC_TRY_FMT:
        return try_format(arg);
    case VIDIOC_S_FMT:
        return set_format(arg);
    case VIDIOC_G_PARM:
        return stream_parm(arg, 0);
    case VIDIOC_S_PARM:
        return stream_parm(arg, 1);
    case VIDIOC_REQBUFS:
        return request_buffers(s, arg);
    case VIDIOC_CREATE_BUFS:
        return create_buffers(s, arg);
    case VIDIOC_QUERYBUF:
        return query_buffer(s, arg);
    case VIDIOC_QBUF:
        return queue_buffer(s, arg);
    case VIDIOC_DQBUF:
        return dequeue_buffer(s, arg);
    case VIDIOC_STREAMON:
        return stream_on(s, arg);
    case VIDIOC_STREAMOFF:
        return stream_off(s, arg);
    case VIDIOC_QUERYCTRL:
        return query_control(arg);
    case VIDIOC_QUERY_EXT_CTRL:
        return query_ext_control(arg);
    case VIDIOC_QUERYMENU:
        return query_menu(arg);
    case VIDIOC_G_CTRL:
        return get_control(arg);
    case VIDIOC_S_CTRL:
        return set_control(arg);
    case VIDIOC_G_EXT_CTRLS:
        return ext_controls(arg, kGet);
    case VIDIOC_TRY_EXT_CTRLS:
        return ext_controls(arg, kTry);
    case VIDIOC_S_EXT_CTRLS:
        return ext_controls(arg, kSet);
    default:
        return -ENOTTY;
    }
}

/* A wedged camera's call: M milliseconds without an answer, the camera's
 * lock not held (other calls on it go on meanwhile, as they do in the
 * kernel until they need what the stuck one holds). */
static void hang_in(const char* call)
{
    pthread_mutex_lock(&g_lock);
    g.hanging = call;
    ++g.hangs;
    write_state_locked();
    pthread_mutex_unlock(&g_lock);
    struct timespec delay = { g_setup.hang_ms / 1000, (g_setup.hang_ms % 1000) * 1000000L };
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
    pthread_mutex_lock(&g_lock);
    g.hanging = NULL;
    write_state_locked();
    pthread_mutex_unlock(&g_lock);
}

/* Whether the camera is wedged now. */
static int wedged(void)
{
    struct stat st;
    return g_setup.hang_ms > 0 && present() && (!g_setup.hang_path[0] || real_stat()(g_setup.hang_path, &st) == 0);
}

/* Whether fd is the last descriptor open on the camera. */
static int last_descriptor(int fd)
{
    int others = 0;
    pthread_mutex_lock(&g_lock);
    for (int s = 0; s < kMaxSessions; ++s)
        for (int i = 0; g_sessions[s].used && i < g_sessions[s].nfds; ++i)
            others += g_sessions[s].fds[i] != fd;
    pthread_mutex_unlock(&g_lock);
    return others == 0;
}

/* Whether the camera answers for the control with this id. */
static int silent(uint32_t id)
{
    const struct control* c = find_control(id);
    return c && g_setup.silent_control[0]
        && (!strcmp(g_setup.silent_control, "all") || !strcmp(g_setup.silent_control, c->key));
}

/* The automatic mode whose current value says whether a control is active. */
static uint32_t master_of(uint32_t id)
{
    if (id == V4L2_CID_WHITE_BALANCE_TEMPERATURE)
        return V4L2_CID_AUTO_WHITE_BALANCE;
    if (id == V4L2_CID_EXPOSURE_ABSOLUTE)
        return V4L2_CID_EXPOSURE_AUTO;
    return 0;
}

/* Whether a control request goes to a control the camera does not answer
 * for (see FAKE_V4L2_CONTROL_TIMEOUT); for the extended ones, *index is the
 * first such control in the request. */
static int reaches_silent_control(unsigned long request, void* arg, uint32_t* index)
{
    switch (request) {
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
        return silent(((struct v4l2_control*)arg)->id);
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS: {
        const struct v4l2_ext_controls* e = arg;
        if (request == VIDIOC_G_EXT_CTRLS && e->which == V4L2_CTRL_WHICH_DEF_VAL)
            return 0;
        for (*index = 0; *index < e->count; ++*index)
            if (silent(e->controls[*index].id))
                return 1;
        return 0;
    }
    case VIDIOC_QUERYCTRL:
    case VIDIOC_QUERY_EXT_CTRL: {
        uint32_t id = request == VIDIOC_QUERYCTRL ? ((struct v4l2_queryctrl*)arg)->id
                                                  : ((struct v4l2_query_ext_ctrl*)arg)->id;
        pthread_mutex_lock(&g_lock);
        const struct control* c = query_target(id);
        uint32_t master = c ? master_of(c->id) : 0;
        pthread_mutex_unlock(&g_lock);
        return master && silent(master);
    }
    default:
        return 0;
    }
}

/* The kernel's control timeout: the request waits, no lock held, and fails. */
static int time_out(int s, unsigned long request, void* arg, uint32_t index)
{
    pthread_mutex_lock(&g_lock);
    if (dead(s)) {
        pthread_mutex_unlock(&g_lock);
        errno = ENODEV;
        return -1;
    }
    ++g.control_timeouts;
    write_state_locked();
    pthread_mutex_unlock(&g_lock);
    struct timespec delay = { g_setup.control_timeout_ms / 1000, (g_setup.control_timeout_ms % 1000) * 1000000L };
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
    pthread_mutex_lock(&g_lock);
    int gone = dead(s);
    pthread_mutex_unlock(&g_lock);
    if (request == VIDIOC_G_EXT_CTRLS || request == VIDIOC_S_EXT_CTRLS)
        ((struct v4l2_ext_controls*)arg)->error_idx = index;
    errno = gone ? ENODEV : ETIMEDOUT;
    return -1;
}

static int camera_ioctl(int s, unsigned long request, void* arg)
{
    if (!arg && request != VIDIOC_LOG_STATUS) {
        errno = EFAULT;
        return -1;
    }
    if (request == VIDIOC_STREAMOFF && g_setup.hang_streamoff && wedged())
        hang_in("streamoff");
    uint32_t index = 0;
    if (present() && reaches_silent_control(request, arg, &index))
        return time_out(s, request, arg, index);
    pthread_mutex_lock(&g_lock);
    int r = camera_ioctl_locked(s, request, arg);
    pthread_mutex_unlock(&g_lock);
    if (r < 0) {
        errno = -r;
        return -1;
    }
    return 0;
}

static void* camera_mmap(int s, void* address, size_t length, int protection, int flags, off_t offset)
{
    pthread_mutex_lock(&g_lock);
    void* result = MAP_FAILED;
    int error = EINVAL;
    if (dead(s))
        error = ENODEV;
    else if (g.owner == s && offset >= 0 && (flags & MAP_SHARED)) {
        for (int i = 0; i < g.nbuffers; ++i)
            if (g.buffers[i].offset == (size_t)offset && length <= page_aligned(g.buffers[i].length)) {
                result = real_mmap()(address, length, protection, flags, g.memfd, offset);
                error = errno;
                break;
            }
    }
    pthread_mutex_unlock(&g_lock);
    if (result == MAP_FAILED)
        errno = error;
    return result;
}

static void fake_stat(struct stat* st, unsigned minor)
{
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0660;
    st->st_rdev = makedev(81, minor);
    st->st_nlink = 1;
    st->st_ino = 1000 + minor;
    st->st_uid = getuid();
    st->st_gid = getgid();
    st->st_blksize = 4096;
}

/* Whether the camera is at the path (claimed) now. */
static int camera_at(const char* path)
{
    return present() && claimed_minor(path) == (long)minor_now();
}

static int stat_camera(const char* path, struct stat* st)
{
    if (!camera_at(path)) {
        errno = ENOENT;
        return -1;
    }
    fake_stat(st, minor_now());
    return 0;
}

/* The number the descriptor's camera was opened at. */
static unsigned minor_of(int fd)
{
    int s = session_of(fd);
    return s >= 0 ? g_sessions[s].minor : g_setup.minor;
}

static int access_camera(const char* path, int mode)
{
    if (!camera_at(path)) {
        errno = ENOENT;
        return -1;
    }
    if (faulty(kDenied) && (mode & (R_OK | W_OK))) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* The entry points                                                          */

#define MODE_ARG(flags, mode)                                                   \
    mode_t mode = 0;                                                            \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                      \
        va_list ap;                                                             \
        va_start(ap, flags);                                                    \
        mode = va_arg(ap, mode_t);                                              \
        va_end(ap);                                                             \
    }

#define CLAIMED_OPEN(path, flags)                                               \
    if (is_camera(path))                                                        \
        return open_camera((unsigned)claimed_minor(path), flags);               \
    if (is_uevent(path))                                                        \
        return open_uevent();

int open(const char* path, int flags, ...)
{
    MODE_ARG(flags, mode)
    CLAIMED_OPEN(path, flags)
    return real_open()(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    MODE_ARG(flags, mode)
    CLAIMED_OPEN(path, flags)
    return real_open64()(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    MODE_ARG(flags, mode)
    CLAIMED_OPEN(path, flags)
    return real_openat()(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    MODE_ARG(flags, mode)
    CLAIMED_OPEN(path, flags)
    return real_openat64()(dir, path, flags, mode);
}

int __open_2(const char* path, int flags)
{
    CLAIMED_OPEN(path, flags)
    return real___open_2()(path, flags);
}

int __open64_2(const char* path, int flags)
{
    CLAIMED_OPEN(path, flags)
    return real___open64_2()(path, flags);
}

int __openat_2(int dir, const char* path, int flags)
{
    CLAIMED_OPEN(path, flags)
    return real___openat_2()(dir, path, flags);
}

int __openat64_2(int dir, const char* path, int flags)
{
    CLAIMED_OPEN(path, flags)
    return real___openat64_2()(dir, path, flags);
}

int close(int fd)
{
    if (session_of(fd) >= 0 && g_setup.hang_close && wedged() && last_descriptor(fd))
        hang_in("close");
    if (session_of(fd) >= 0) {
        pthread_mutex_lock(&g_lock);
        drop_fd_locked(fd);
        pthread_mutex_unlock(&g_lock);
    }
    return real_close()(fd);
}

static int duplicated(int s, int fd)
{
    if (fd < 0)
        return fd;
    pthread_mutex_lock(&g_lock);
    int r = g_sessions[s].used ? add_fd_locked(s, fd) : -1;
    pthread_mutex_unlock(&g_lock);
    if (r < 0) {
        real_close()(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

int dup(int fd)
{
    int s = session_of(fd);
    int copy = real_dup()(fd);
    return s < 0 ? copy : duplicated(s, copy);
}

/* dup2 and dup3 onto one of the camera's descriptors closes it first. */
static int replaced(int from, int to, int flags, int three)
{
    int s = session_of(from);
    if (s < 0 && session_of(to) < 0)
        return three ? real_dup3()(from, to, flags) : real_dup2()(from, to);
    if (from == to && !three)
        return real_dup2()(from, to);
    pthread_mutex_lock(&g_lock);
    int r = three ? real_dup3()(from, to, flags) : real_dup2()(from, to);
    if (r >= 0) {
        drop_fd_locked(to);
        if (s >= 0 && add_fd_locked(s, to) < 0) {
            pthread_mutex_unlock(&g_lock);
            real_close()(to);
            errno = EMFILE;
            return -1;
        }
    }
    pthread_mutex_unlock(&g_lock);
    return r;
}

int dup2(int from, int to)
{
    return replaced(from, to, 0, 0);
}

int dup3(int from, int to, int flags)
{
    return replaced(from, to, flags, 1);
}

static int camera_fcntl(fcntl_fn real, int fd, int command, void* arg)
{
    int s = session_of(fd);
    int r = real(fd, command, arg);
    if (s < 0)
        return r;
    if (command == F_DUPFD || command == F_DUPFD_CLOEXEC)
        return duplicated(s, r);
    if (command == F_SETFL && r == 0) {
        pthread_mutex_lock(&g_lock);
        g_sessions[s].nonblock = ((long)arg & O_NONBLOCK) != 0;
        pthread_mutex_unlock(&g_lock);
    }
    return r;
}

int fcntl(int fd, int command, ...)
{
    va_list ap;
    va_start(ap, command);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return camera_fcntl(real_fcntl(), fd, command, arg);
}

int fcntl64(int fd, int command, ...)
{
    va_list ap;
    va_start(ap, command);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return camera_fcntl(real_fcntl64(), fd, command, arg);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    int s = session_of(fd);
    if (s >= 0)
        return camera_ioctl(s, request, arg);
    return real_ioctl()(fd, request, arg);
}

/* libv4l2 reaches the device through syscall(): ioctl, mmap and close on the
 * camera's descriptors, and open of its path, are answered here. */
long syscall(long number, ...)
{
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_ioctl && session_of((int)a[0]) >= 0)
        return camera_ioctl(session_of((int)a[0]), (unsigned long)a[1], (void*)a[2]);
    if (number == SYS_mmap && session_of((int)a[4]) >= 0)
        return (long)camera_mmap(session_of((int)a[4]), (void*)a[0], (size_t)a[1], (int)a[2], (int)a[3], (off_t)a[5]);
    if (number == SYS_close && session_of((int)a[0]) >= 0)
        return close((int)a[0]);
    if (number == SYS_openat && is_camera((const char*)a[1]))
        return open_camera((unsigned)claimed_minor((const char*)a[1]), (int)a[2]);
    return real_syscall()(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    int s = session_of(fd);
    if (s >= 0)
        return camera_mmap(s, address, length, protection, flags, offset);
    return real_mmap()(address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    int s = session_of(fd);
    if (s >= 0)
        return camera_mmap(s, address, length, protection, flags, offset);
    return real_mmap64()(address, length, protection, flags, fd, offset);
}

#define STAT_ENTRY(name)                                                        \
    int name(const char* path, struct stat* st)                                 \
    {                                                                           \
        if (is_camera(path))                                                    \
            return stat_camera(path, st);                                             \
        return real_##name()(path, st);                                         \
    }

STAT_ENTRY(stat)
STAT_ENTRY(lstat)

int stat64(const char* path, struct stat64* st)
{
    if (is_camera(path))
        return stat_camera(path, (struct stat*)st);
    return real_stat64()(path, (struct stat*)st);
}

int lstat64(const char* path, struct stat64* st)
{
    if (is_camera(path))
        return stat_camera(path, (struct stat*)st);
    return real_lstat64()(path, (struct stat*)st);
}

int fstat(int fd, struct stat* st)
{
    if (session_of(fd) >= 0) {
        fake_stat(st, minor_of(fd));
        return 0;
    }
    return real_fstat()(fd, st);
}

int fstat64(int fd, struct stat64* st)
{
    if (session_of(fd) >= 0) {
        fake_stat((struct stat*)st, minor_of(fd));
        return 0;
    }
    return real_fstat64()(fd, (struct stat*)st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags)
{
    if (is_camera(path))
        return stat_camera(path, st);
    if (!*path && (flags & AT_EMPTY_PATH) && session_of(dir) >= 0) {
        fake_stat(st, minor_of(dir));
        return 0;
    }
    return real_fstatat()(dir, path, st, flags);
}

int fstatat64(int dir, const char* path, struct stat64* st, int flags)
{
    if (is_camera(path))
        return stat_camera(path, (struct stat*)st);
    if (!*path && (flags & AT_EMPTY_PATH) && session_of(dir) >= 0) {
        fake_stat((struct stat*)st, minor_of(dir));
        return 0;
    }
    return real_fstatat64()(dir, path, (struct stat*)st, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* stx)
{
    if (!is_camera(path))
        return real_statx()(dir, path, flags, mask, stx);
    struct stat st;
    if (stat_camera(path, &st) != 0)
        return -1;
    memset(stx, 0, sizeof *stx);
    stx->stx_mask = STATX_BASIC_STATS;
    stx->stx_mode = (uint16_t)st.st_mode;
    stx->stx_nlink = 1;
    stx->stx_uid = st.st_uid;
    stx->stx_gid = st.st_gid;
    stx->stx_ino = st.st_ino;
    stx->stx_blksize = 4096;
    stx->stx_rdev_major = 81;
    stx->stx_rdev_minor = minor_now();
    return 0;
}

int access(const char* path, int mode)
{
    if (is_camera(path))
        return access_camera(path, mode);
    return real_access()(path, mode);
}

int faccessat(int dir, const char* path, int mode, int flags)
{
    if (is_camera(path))
        return access_camera(path, mode);
    return real_faccessat()(dir, path, mode, flags);
}

/* uvcvideo streams only: read() and write() are refused (EINVAL), and on the
 * node of a camera gone read() gives ENODEV, as the V4L2 core answers. */
ssize_t read(int fd, void* buffer, size_t count)
{
    int s = session_of(fd);
    if (s < 0)
        return real_read()(fd, buffer, count);
    errno = dead(s) ? ENODEV : EINVAL;
    return -1;
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    if (session_of(fd) < 0)
        return real_write()(fd, buffer, count);
    errno = EINVAL;
    return -1;
}

/* The node of a camera gone polls as POLLERR|POLLHUP|POLLPRI (POLLPRI only
 * if asked for, as poll() filters the events). */
static void answer_dead(struct pollfd* fds, nfds_t count)
{
    if (!__atomic_load_n(&g_ever_unplugged, __ATOMIC_RELAXED) || !fds)
        return;
    for (nfds_t i = 0; i < count; ++i) {
        int s = session_of(fds[i].fd);
        if (s >= 0 && dead(s))
            fds[i].revents = (short)((POLLERR | POLLHUP | POLLPRI) & (fds[i].events | POLLERR | POLLHUP));
    }
}

/* Whether one of fds is a live node of the camera that is not streaming,
 * asked for POLLIN: videobuf2 has nothing to wait for there (vb2_core_poll)
 * and answers at once, POLLERR. Asked for POLLPRI alone, it waits for an
 * event as on a streaming node. */
static int idle_asked(const struct pollfd* fds, nfds_t count)
{
    if (!fds || __atomic_load_n(&g.streaming, __ATOMIC_RELAXED))
        return 0;
    for (nfds_t i = 0; i < count; ++i) {
        int s = session_of(fds[i].fd);
        if (s >= 0 && (fds[i].events & POLLIN) && !dead(s))
            return 1;
    }
    return 0;
}

/* A poll that finds an idle node asked: the other descriptors as they are now
 * (not waited for), the idle nodes POLLERR; returns how many have events. */
static int answer_idle(struct pollfd* fds, nfds_t count, int r)
{
    if (r < 0)
        return r;
    answer_dead(fds, count);
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        int s = session_of(fds[i].fd);
        if (s >= 0 && (fds[i].events & POLLIN) && !dead(s))
            fds[i].revents = POLLERR;
        ready += fds[i].revents != 0;
    }
    return ready;
}

/* glibc declares the descriptors of poll() and ppoll() write-only for their
 * callers (an access attribute); these are the callee, which reads the
 * events asked for as the kernel does. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    if (idle_asked(fds, count))
        return answer_idle(fds, count, real_poll()(fds, count, 0));
    int r = real_poll()(fds, count, timeout);
    if (r > 0)
        answer_dead(fds, count);
    return r;
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask)
{
    static const struct timespec now = { 0, 0 };
    if (idle_asked(fds, count))
        return answer_idle(fds, count, real_ppoll()(fds, count, &now, mask));
    int r = real_ppoll()(fds, count, timeout, mask);
    if (r > 0)
        answer_dead(fds, count);
    return r;
}

#pragma GCC diagnostic pop

int __poll_chk(struct pollfd* fds, nfds_t count, int timeout, size_t length)
{
    (void)length;
    return poll(fds, count, timeout);
}

int __ppoll_chk(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask, size_t length)
{
    (void)length;
    return ppoll(fds, count, timeout, mask);
}
