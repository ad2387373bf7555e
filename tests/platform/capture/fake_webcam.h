// A fake V4L2 device for the controls' tests: it answers the control ioctls
// with a UVC webcam's controls, walked in id order across their classes,
// sparse menus, automatic modes that make their manual values inactive and
// carry the update flag, and each control's default. The fake is strict
// where a driver may not be: it refuses a write to an inactive control and
// any value off the range, step or menu (refusesInactive = false lets the
// first through, as the kernel's control framework does). Point gWebcam at a FakeWebcam and
// open kFakeDevice.
#pragma once

#include "platform/capture/v4l2/v4l2_controls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>


struct FakeControl {
    std::uint32_t id;
    std::uint32_t type;
    const char* name;
    std::int64_t min;
    std::int64_t max;
    std::uint64_t step;
    std::int32_t value;
    std::uint32_t flags = 0;
    std::map<std::uint32_t, std::string> menu = {};     // index -> name
    std::map<std::uint32_t, std::int64_t> numbers = {}; // index -> value, for an integer menu
};

constexpr std::uint32_t kClassFlags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;

// Listed out of id order on purpose: the device, not the table, orders them.
inline std::vector<FakeControl> WebcamControls()
{
    return {
        { V4L2_CID_CAMERA_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "Camera Controls", 0, 0, 0, 0, kClassFlags },
        { V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY,
            V4L2_CTRL_FLAG_UPDATE,
            { { 1, "Manual Mode" }, { 3, "Aperture Priority Mode" } } },
        { V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 250,
            V4L2_CTRL_FLAG_INACTIVE },
        { V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus, Absolute", 0, 250, 5, 0, V4L2_CTRL_FLAG_INACTIVE },
        { V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, "Focus, Automatic Continuous", 0, 1, 1, 1, V4L2_CTRL_FLAG_UPDATE },
        { V4L2_CID_PAN_RESET, V4L2_CTRL_TYPE_BUTTON, "Pan, Reset", 0, 0, 0, 0, V4L2_CTRL_FLAG_WRITE_ONLY },
        { V4L2_CID_PRIVACY, V4L2_CTRL_TYPE_BOOLEAN, "Privacy", 0, 1, 1, 0, V4L2_CTRL_FLAG_READ_ONLY },
        { V4L2_CID_AUTO_EXPOSURE_BIAS, V4L2_CTRL_TYPE_INTEGER_MENU, "Auto Exposure, Bias", 0, 2, 1, 1, 0, {},
            { { 0, -1000 }, { 1, 0 }, { 2, 1000 } } },
        { V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0, kClassFlags },
        { V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 4, 0 },
        { V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -40, 40, 1, 0, V4L2_CTRL_FLAG_DISABLED },
        { V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1,
            V4L2_CTRL_FLAG_UPDATE },
        { V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 64 },
        { V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 2, 0,
            { { 0, "Disabled" }, { 1, "50 Hz" }, { 2, "60 Hz" } } },
        { V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800, 6500, 10, 4600,
            V4L2_CTRL_FLAG_INACTIVE },
        { V4L2_CID_PIXEL_RATE, V4L2_CTRL_TYPE_INTEGER64, "Pixel Rate", 1, INT64_MAX, 1, 0, V4L2_CTRL_FLAG_READ_ONLY },
    };
}

// The defaults the device reports; gain, power-line frequency and the
// exposure time start away from theirs.
inline std::map<std::uint32_t, std::int64_t> WebcamDefaults()
{
    return {
        { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY },
        { V4L2_CID_EXPOSURE_ABSOLUTE, 156 },
        { V4L2_CID_FOCUS_ABSOLUTE, 0 },
        { V4L2_CID_FOCUS_AUTO, 1 },
        { V4L2_CID_AUTO_EXPOSURE_BIAS, 1 },
        { V4L2_CID_BRIGHTNESS, 0 },
        { V4L2_CID_AUTO_WHITE_BALANCE, 1 },
        { V4L2_CID_GAIN, 32 },
        { V4L2_CID_POWER_LINE_FREQUENCY, 1 },
        { V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4600 },
    };
}

// Each auto mode and the manual value it makes inactive while it is on.
struct AutoMode {
    std::uint32_t mode;
    std::int32_t manualWhen; // the mode's value in which the manual value counts
    std::uint32_t governed;
};
constexpr AutoMode kAutoModes[] = {
    { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL, V4L2_CID_EXPOSURE_ABSOLUTE },
    { V4L2_CID_FOCUS_AUTO, 0, V4L2_CID_FOCUS_ABSOLUTE },
    { V4L2_CID_AUTO_WHITE_BALANCE, 0, V4L2_CID_WHITE_BALANCE_TEMPERATURE },
};

constexpr int kFakeFd = 42;

class FakeWebcam {
public:
    std::vector<FakeControl> controls = WebcamControls();
    std::map<std::uint32_t, std::int64_t> defaults = WebcamDefaults();
    // Strict, as some UVC cameras are; the kernel's control framework keeps
    // a value written to an inactive control for when it counts.
    bool refusesInactive = true;
    bool extendedQuery = true;
    int openError = 0;
    bool unplugged = false; // every ioctl fails with ENODEV, as on a camera gone
    std::set<std::uint32_t> failingReads;
    std::set<std::uint32_t> failingWrites;
    // Controls it does not answer for, as uvcvideo after its control
    // timeout: each read or write fails with ETIMEDOUT (at once here), and
    // so does the query of a control governed by such an automatic mode,
    // whose current value the driver reads for the INACTIVE flag.
    std::set<std::uint32_t> silent;
    int silentCalls = 0; // the calls that reached a silent control
    std::vector<std::pair<std::uint32_t, int>> writes; // the writes it took, in order
    int opened = 0;
    int closed = 0;

    FakeControl* find(std::uint32_t id)
    {
        for (FakeControl& c : controls)
            if (c.id == id)
                return &c;
        return nullptr;
    }

    int ioctl(int fd, unsigned long request, void* arg)
    {
        if (fd != kFakeFd)
            return Fail(EBADF);
        if (unplugged)
            return Fail(ENODEV);
        switch (request) {
        case VIDIOC_QUERY_EXT_CTRL:
            if (extendedQuery && governedBySilent(static_cast<v4l2_query_ext_ctrl*>(arg)->id))
                return ++silentCalls, Fail(ETIMEDOUT);
            return extendedQuery ? queryExtended(*static_cast<v4l2_query_ext_ctrl*>(arg)) : Fail(ENOTTY);
        case VIDIOC_QUERYCTRL:
            return query(*static_cast<v4l2_queryctrl*>(arg));
        case VIDIOC_QUERYMENU:
            return queryMenu(*static_cast<v4l2_querymenu*>(arg));
        case VIDIOC_G_CTRL:
            if (silent.count(static_cast<v4l2_control*>(arg)->id))
                return ++silentCalls, Fail(ETIMEDOUT);
            return get(*static_cast<v4l2_control*>(arg));
        case VIDIOC_S_CTRL:
            if (silent.count(static_cast<v4l2_control*>(arg)->id))
                return ++silentCalls, Fail(ETIMEDOUT);
            return set(*static_cast<v4l2_control*>(arg));
        default:
            return Fail(ENOTTY);
        }
    }

private:
    static int Fail(int error)
    {
        errno = error;
        return -1;
    }

    bool governedBySilent(std::uint32_t id)
    {
        const FakeControl* c = lookUp(id);
        for (const AutoMode& mode : kAutoModes)
            if (c && mode.governed == c->id && silent.count(mode.mode))
                return true;
        return false;
    }

    // With V4L2_CTRL_FLAG_NEXT_CTRL, the control with the next higher id.
    FakeControl* lookUp(std::uint32_t id)
    {
        if (!(id & V4L2_CTRL_FLAG_NEXT_CTRL))
            return find(id);
        const std::uint32_t after = id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        FakeControl* next = nullptr;
        for (FakeControl& c : controls)
            if (c.id > after && (!next || c.id < next->id))
                next = &c;
        return next;
    }

    template <typename Query>
    int fill(Query& q)
    {
        FakeControl* c = lookUp(q.id);
        if (!c)
            return Fail(EINVAL);
        q.id = c->id;
        q.type = c->type;
        std::snprintf(reinterpret_cast<char*>(q.name), sizeof q.name, "%s", c->name);
        q.minimum = decltype(q.minimum)(std::min<std::int64_t>(c->min, INT32_MAX));
        q.maximum = decltype(q.maximum)(std::min<std::int64_t>(c->max, INT32_MAX));
        q.step = decltype(q.step)(c->step);
        q.flags = c->flags;
        q.default_value = decltype(q.default_value)(defaults.count(c->id) ? defaults[c->id] : 0);
        return 0;
    }

    int queryExtended(v4l2_query_ext_ctrl& q)
    {
        int result = fill(q);
        if (result == 0)
            q.maximum = find(q.id)->max;
        return result;
    }

    int query(v4l2_queryctrl& q) { return fill(q); }

    int queryMenu(v4l2_querymenu& item)
    {
        FakeControl* c = find(item.id);
        if (!c)
            return Fail(EINVAL);
        if (c->type == V4L2_CTRL_TYPE_MENU && c->menu.count(item.index)) {
            std::snprintf(reinterpret_cast<char*>(item.name), sizeof item.name, "%s", c->menu[item.index].c_str());
            return 0;
        }
        if (c->type == V4L2_CTRL_TYPE_INTEGER_MENU && c->numbers.count(item.index)) {
            item.value = c->numbers[item.index];
            return 0;
        }
        return Fail(EINVAL);
    }

    int get(v4l2_control& request)
    {
        FakeControl* c = find(request.id);
        if (!c)
            return Fail(EINVAL);
        if (failingReads.count(c->id))
            return Fail(EIO);
        if (c->flags & V4L2_CTRL_FLAG_WRITE_ONLY)
            return Fail(EACCES);
        request.value = c->value;
        return 0;
    }

    // Stricter than the kernel, which would round an integer itself: a value
    // off the range or the step, or not in the menu, is refused, so a write
    // only lands when the caller made it valid.
    bool valid(const FakeControl& c, std::int32_t value) const
    {
        if (c.type == V4L2_CTRL_TYPE_MENU)
            return c.menu.count(std::uint32_t(value)) > 0;
        if (c.type == V4L2_CTRL_TYPE_INTEGER_MENU)
            return c.numbers.count(std::uint32_t(value)) > 0;
        return value >= c.min && value <= c.max && (value - c.min) % std::int64_t(c.step) == 0;
    }

    int set(v4l2_control& request)
    {
        FakeControl* c = find(request.id);
        if (!c)
            return Fail(EINVAL);
        if (failingWrites.count(c->id))
            return Fail(EIO);
        if ((c->flags & V4L2_CTRL_FLAG_READ_ONLY) || (refusesInactive && (c->flags & V4L2_CTRL_FLAG_INACTIVE)))
            return Fail(EACCES);
        if (!valid(*c, request.value))
            return Fail(ERANGE);
        c->value = request.value;
        writes.emplace_back(c->id, c->value);
        for (const AutoMode& mode : kAutoModes)
            if (mode.mode == c->id) {
                FakeControl* governed = find(mode.governed);
                governed->flags &= ~V4L2_CTRL_FLAG_INACTIVE;
                if (c->value != mode.manualWhen)
                    governed->flags |= V4L2_CTRL_FLAG_INACTIVE;
            }
        return 0;
    }
};

// The webcam the fake device's calls reach.
inline FakeWebcam* gWebcam = nullptr;

inline int FakeOpen(const char*)
{
    if (gWebcam->openError) {
        errno = gWebcam->openError;
        return -1;
    }
    ++gWebcam->opened;
    return kFakeFd;
}

inline int FakeClose(int fd)
{
    if (fd == kFakeFd)
        ++gWebcam->closed;
    return 0;
}

inline int FakeIoctl(int fd, unsigned long request, void* arg)
{
    return gWebcam->ioctl(fd, request, arg);
}

inline const V4l2Device kFakeDevice { FakeOpen, FakeClose, FakeIoctl };
