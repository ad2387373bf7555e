#include "platform/capture/v4l2/v4l2_controls.h"
#include "platform/capture/capture_logging.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int SystemOpen(const char* path)
{
    return ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int SystemClose(int fd)
{
    return ::close(fd);
}

int SystemIoctl(int fd, unsigned long request, void* arg)
{
    int result;
    do
        result = ::ioctl(fd, request, arg);
    while (result == -1 && errno == EINTR);
    return result;
}

constexpr std::uint32_t kNextControl = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
// Menus are a handful of items; the bound only keeps a driver's nonsense
// maximum from turning into millions of queries.
constexpr std::int64_t kMaxMenuItems = 256;
// How far past a control whose query does not answer the walk looks for it.
// A class's controls are numbered one after another.
constexpr std::uint32_t kSilentScan = 64;

} // namespace

// What either query ioctl says of one control.
struct V4l2Controls::Queried {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::string label;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::uint64_t step = 0;
    std::int64_t defaultValue = 0;
};

namespace {

// A name field of the kernel's structs, which ends at its first NUL or at
// the field's end.
template <std::size_t N, typename Char>
std::string Text(const Char (&field)[N])
{
    const char* chars = reinterpret_cast<const char*>(field);
    return std::string(chars, strnlen(chars, N));
}

// "Exposure Time, Absolute" -> "exposure_time_absolute".
std::string ObjectName(const std::string& label)
{
    std::string name;
    for (char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += char(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

void MakeUnique(std::string& name, const std::vector<std::string>& taken)
{
    const std::string base = name;
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = base + "_" + std::to_string(n);
}

int ToInt(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// The kinds the dialog can show as a slider or a list. Buttons are actions
// rather than settings; 64-bit, string, bitmask and compound controls have
// no widget there.
bool Adjustable(std::uint32_t type, std::uint32_t flags)
{
    switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
    case V4L2_CTRL_TYPE_BOOLEAN:
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        break;
    default:
        return false;
    }
    // Read-only controls (and the write-only ones, whose value cannot be
    // shown) are left out: the dialog is for changes. Inactive controls stay,
    // such as the exposure time while auto exposure is on: they are real
    // settings the user may want to see, and turning the auto mode off in
    // the same dialog makes them count.
    const std::uint32_t unusable = V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY
        | V4L2_CTRL_FLAG_HAS_PAYLOAD;
    return (flags & unusable) == 0;
}

bool IsChoice(std::uint32_t type)
{
    return type != V4L2_CTRL_TYPE_INTEGER;
}

struct Unit {
    const char* text;
    double perStep;
};

// The unit a control's name gives: one the kernel defines for a named
// control (white balance in kelvin, the absolute exposure time in 100 us
// steps, pan and tilt in arc seconds, rotation in degrees), or a unit a
// driver writes at the end of the name, "Gain (dB)", "Shutter [ms]".
Unit UnitOf(const std::string& label)
{
    static const std::pair<const char*, Unit> kNamed[] = {
        { "White Balance Temperature", { "K", 1 } },
        { "Exposure Time, Absolute", { "ms", 0.1 } },
        { "Exposure (Absolute)", { "ms", 0.1 } },
        { "Pan, Absolute", { "arcsec", 1 } },
        { "Tilt, Absolute", { "arcsec", 1 } },
        { "Rotate", { "°", 1 } },
    };
    for (const auto& [name, unit] : kNamed)
        if (label == name)
            return unit;
    static const char* const kWritten[] = { "dB", "ms", "us", "µs", "s", "Hz", "K", "%", "mm", "°" };
    if (label.size() > 3 && (label.back() == ')' || label.back() == ']')) {
        const char open = label.back() == ')' ? '(' : '[';
        std::size_t at = label.rfind(open);
        if (at != std::string::npos) {
            std::string written = label.substr(at + 1, label.size() - at - 2);
            for (const char* unit : kWritten)
                if (written == unit)
                    return { unit, 1 };
        }
    }
    return { "", 1 };
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

} // namespace

const V4l2Device& capture::SystemV4l2Device()
{
    static const V4l2Device device { SystemOpen, SystemClose, SystemIoctl };
    return device;
}

std::unique_ptr<V4l2Controls> V4l2Controls::Open(const std::string& devicePath, const V4l2Device& device)
{
    int fd = device.open(devicePath.c_str());
    if (fd < 0) {
        const int error = errno;
        qCInfo(lcCapture) << "cannot open" << devicePath.c_str() << "for its controls:" << ErrorText(error).c_str();
        return nullptr;
    }
    return std::unique_ptr<V4l2Controls>(new V4l2Controls(devicePath, device, fd));
}

V4l2Controls::V4l2Controls(const std::string& devicePath, const V4l2Device& device, int fd)
    : path_(devicePath)
    , device_(device)
    , fd_(fd)
{
}

V4l2Controls::~V4l2Controls()
{
    closeNode();
}

void V4l2Controls::Release()
{
    closeNode();
}

void V4l2Controls::closeNode() const
{
    if (fd_ < 0)
        return;
    const int error = errno;
    device_.close(fd_);
    fd_ = -1;
    errno = error;
}

bool V4l2Controls::Reopen(const std::string& devicePath)
{
    if (fd_ >= 0)
        return true;
    fd_ = device_.open(devicePath.c_str());
    if (fd_ < 0) {
        const int error = errno;
        qCInfo(lcCapture) << "cannot open" << devicePath.c_str() << "again for its controls:" << ErrorText(error).c_str();
        return false;
    }
    qCInfo(lcCapture) << devicePath.c_str() << "opened again for its controls";
    path_ = devicePath;
    return true;
}

int V4l2Controls::call(unsigned long request, void* arg) const
{
    if (fd_ < 0) {
        errno = ENODEV;
        lastCallTimedOut_ = false;
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    const int result = device_.ioctl(fd_, request, arg);
    const int error = errno;
    lastCallTimedOut_ = (result != 0 && error == ETIMEDOUT) || std::chrono::steady_clock::now() - start > kAnswerBound;
    if (result != 0 && error == ENODEV) {
        qCInfo(lcCapture) << path_.c_str() << "is gone: its controls let go of it";
        closeNode();
    }
    errno = error;
    return result;
}

std::vector<SourceControl> V4l2Controls::Describe()
{
    List();
    while (ReadAwaited()) {
    }
    return Shown();
}

std::vector<SourceControl> V4l2Controls::List()
{
    std::vector<Control> before = std::move(listed_);
    listed_ = enumerate();
    for (Control& control : listed_) {
        auto was = std::find_if(before.begin(), before.end(), [&](const Control& c) { return c.id == control.id; });
        if (was != before.end())
            control.lastValue = was->lastValue;
        else if (control.choiceIds.empty())
            control.lastValue = ToInt(std::clamp<std::int64_t>(control.defaultValue, control.min, control.max));
        else if (std::find(control.choiceIds.begin(), control.choiceIds.end(), control.defaultValue) != control.choiceIds.end())
            control.lastValue = int(control.defaultValue);
        else
            control.lastValue = int(control.choiceIds.front());
        control.answeredBefore = was == before.end() || was->answering;
        control.awaited = true;
    }
    return Shown();
}

void V4l2Controls::AwaitAll()
{
    for (Control& control : listed_) {
        control.answeredBefore = control.answering;
        control.answering = true;
        control.awaited = true;
    }
}

bool V4l2Controls::ReadAwaited()
{
    auto awaited = [](bool answeredBefore) {
        return [=](const Control& c) { return c.awaited && c.answeredBefore == answeredBefore; };
    };
    auto next = std::find_if(listed_.begin(), listed_.end(), awaited(true));
    if (next == listed_.end())
        next = std::find_if(listed_.begin(), listed_.end(), awaited(false));
    if (next == listed_.end() || fd_ < 0)
        return false;
    Control& control = *next;
    int value = 0;
    if (read(control, value)) {
        if (!control.choiceIds.empty()
            && std::find(control.choiceIds.begin(), control.choiceIds.end(), value) == control.choiceIds.end()) {
            qCInfo(lcCapture) << path_.c_str() << ":" << control.label.c_str() << "reports item" << value
                              << "which its menu does not list; left out";
            listed_.erase(next);
            return true;
        }
        control.lastValue = value;
        control.awaited = false;
        return true;
    }
    if (fd_ < 0) // gone: read when it is back
        return false;
    if (!control.answering) { // shown greyed with its last value
        control.awaited = false;
        return true;
    }
    listed_.erase(next);
    return true;
}

std::vector<SourceControl> V4l2Controls::Shown() const
{
    std::vector<SourceControl> shownNow;
    for (const Control& control : listed_)
        shownNow.push_back(shown(control));
    return shownNow;
}

std::vector<SourceControl> V4l2Controls::Reread()
{
    for (Control& control : listed_) {
        if (!control.answering)
            continue;
        Queried q;
        if (queried(control, q))
            control.flags = q.flags;
        int value = 0;
        if (control.answering && read(control, value)
            && (control.choiceIds.empty()
                || std::find(control.choiceIds.begin(), control.choiceIds.end(), value) != control.choiceIds.end())) {
            control.lastValue = value;
            control.awaited = false;
        }
    }
    return Shown();
}

int V4l2Controls::indexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < listed_.size(); ++i)
        if (listed_[i].name == name)
            return int(i);
    return -1;
}

void V4l2Controls::SetNamed(const std::string& name, int value)
{
    if (int i = indexOf(name); i >= 0)
        Set(std::size_t(i), value);
}

void V4l2Controls::ApplyNamed(const std::vector<std::pair<std::string, int>>& values)
{
    std::vector<std::optional<int>> byIndex(listed_.size());
    for (const auto& [name, value] : values)
        if (int i = indexOf(name); i >= 0)
            byIndex[std::size_t(i)] = value;
    apply(byIndex);
}

// A value (or menu id) as the dialog has it: an index into the choices.
SourceControl V4l2Controls::shown(const Control& control) const
{
    SourceControl shown;
    shown.name = control.name;
    shown.label = control.label;
    shown.min = control.min;
    shown.max = control.max;
    shown.value = control.lastValue;
    shown.choices = control.choices;
    shown.active = !(control.flags & V4L2_CTRL_FLAG_INACTIVE);
    shown.movesOthers = control.flags & V4L2_CTRL_FLAG_UPDATE;
    shown.awaited = control.awaited;
    shown.answering = control.answering;
    if (control.choiceIds.empty()) {
        const Unit unit = UnitOf(control.label);
        shown.unit = unit.text;
        shown.unitsPerStep = unit.perStep;
        if (control.defaultValue >= control.min && control.defaultValue <= control.max)
            shown.defaultValue = int(control.defaultValue);
        return shown;
    }
    auto index = [&](std::int64_t id) { return std::find(control.choiceIds.begin(), control.choiceIds.end(), id); };
    shown.min = 0;
    shown.max = int(control.choices.size()) - 1;
    shown.value = int(index(control.lastValue) - control.choiceIds.begin());
    if (auto d = index(control.defaultValue); d != control.choiceIds.end())
        shown.defaultValue = int(d - control.choiceIds.begin());
    return shown;
}

void V4l2Controls::Set(std::size_t index, int value)
{
    if (index < listed_.size() && usable(listed_[index]))
        change(listed_[index], value);
}

void V4l2Controls::change(Control& control, int value)
{
    int current = 0;
    int wanted = settable(control, value);
    // Read just before writing: an automatic mode written a moment ago may
    // have moved this one already.
    if (read(control, current)) {
        if (control.choiceIds.empty()
            || std::find(control.choiceIds.begin(), control.choiceIds.end(), current) != control.choiceIds.end())
            control.lastValue = current;
        if (current == wanted)
            return;
    }
    if (control.answering)
        setOnDevice(control, wanted);
}

void V4l2Controls::Apply(const std::vector<int>& values)
{
    if (listed_.empty())
        Describe();
    apply(std::vector<std::optional<int>>(values.begin(), values.end()));
}

void V4l2Controls::apply(const std::vector<std::optional<int>>& values)
{
    const std::size_t count = std::min(listed_.size(), values.size());
    auto wanted = [&](std::size_t i) { return values[i] && usable(listed_[i]); };
    // Automatic modes are booleans and menus, and the values they govern are
    // integers. A driver may refuse or drop a manual value while its mode is
    // on, and id order does not put the mode first (focus's automatic mode
    // comes after the focus itself).
    for (std::size_t i = 0; i < count; ++i) {
        Queried q;
        if (wanted(i) && !IsChoice(listed_[i].type) && queried(listed_[i], q) && !(q.flags & V4L2_CTRL_FLAG_INACTIVE))
            change(listed_[i], *values[i]);
    }
    for (std::size_t i = 0; i < count; ++i)
        if (wanted(i) && IsChoice(listed_[i].type))
            change(listed_[i], *values[i]);
    for (std::size_t i = 0; i < count; ++i)
        if (wanted(i) && !IsChoice(listed_[i].type))
            change(listed_[i], *values[i]);
}

int V4l2Controls::settable(const Control& control, int value) const
{
    if (!control.choiceIds.empty()) {
        int index = std::clamp(value, 0, int(control.choiceIds.size()) - 1);
        return int(control.choiceIds[std::size_t(index)]);
    }
    std::int64_t v = std::clamp(value, control.min, control.max);
    const std::int64_t step = control.step;
    v = control.min + (v - control.min + step / 2) / step * step;
    if (v > control.max)
        v -= step;
    return int(v);
}

std::vector<V4l2Controls::Control> V4l2Controls::enumerate() const
{
    std::vector<Control> controls;
    std::vector<std::string> names;
    Queried q;
    for (std::uint32_t next = kNextControl;; next = q.id | kNextControl) {
        if (!query(next, q)) {
            // The end of the list (EINVAL), or a control that does not
            // answer its query: uvcvideo reads the current value of the
            // automatic mode that governs a control for its INACTIVE flag,
            // and a mode the camera does not answer for fails the query.
            const int error = errno;
            if (error == EINVAL || error == ENOTTY || error == ENODEV)
                break;
            q.id = skipSilent(next & ~kNextControl);
            if (!q.id)
                break;
            continue;
        }
        // A driver that answers the same control again would never end the walk.
        if (q.id <= (next & ~kNextControl))
            break;
        if (!Adjustable(q.type, q.flags))
            continue;
        Control control;
        control.id = q.id;
        control.type = q.type;
        control.label = q.label;
        control.name = ObjectName(q.label);
        if (control.name.empty())
            control.name = "control_" + std::to_string(q.id);
        MakeUnique(control.name, names);
        control.min = ToInt(q.min);
        control.max = ToInt(q.max);
        control.step = int(std::clamp<std::uint64_t>(q.step, 1, INT_MAX));
        control.defaultValue = q.defaultValue;
        control.flags = q.flags;
        if (control.min > control.max)
            continue;
        if (q.type == V4L2_CTRL_TYPE_BOOLEAN) {
            control.choiceIds = { 0, 1 };
            control.choices = { "Off", "On" };
        } else if (q.type != V4L2_CTRL_TYPE_INTEGER) {
            readMenu(control, q);
            if (control.choices.empty())
                continue;
        }
        names.push_back(control.name);
        controls.push_back(std::move(control));
    }
    return controls;
}

std::uint32_t V4l2Controls::skipSilent(std::uint32_t from) const
{
    for (std::uint32_t id = from + 1; id <= from + kSilentScan; ++id) {
        Queried q;
        if (query(id, q))
            return id;
        if (errno == ENODEV)
            return 0;
        if (errno != EINVAL) {
            qCInfo(lcCapture) << path_.c_str() << ": control" << Qt::hex << id << "does not answer its query ("
                              << ErrorText(errno).c_str() << "); left out";
            return id;
        }
    }
    return 0;
}

bool V4l2Controls::silenced(Control& control) const
{
    if (!lastCallTimedOut_)
        return false;
    control.answering = false;
    return true;
}

bool V4l2Controls::queried(Control& control, Queried& out) const
{
    if (watch_)
        watch_(control.name, control.label);
    const bool answered = query(control.id, out);
    const int error = errno;
    if (watch_)
        watch_({}, {});
    if (!answered)
        silenced(control);
    errno = error;
    return answered;
}

// VIDIOC_QUERY_EXT_CTRL came with Linux 3.17; before it, and with drivers
// that do not route it, VIDIOC_QUERYCTRL says the same of the kinds shown
// here.
bool V4l2Controls::query(std::uint32_t id, Queried& out) const
{
    if (extendedQuery_) {
        v4l2_query_ext_ctrl q {};
        q.id = id;
        if (call(VIDIOC_QUERY_EXT_CTRL, &q) == 0) {
            out = { q.id, q.type, q.flags, Text(q.name), q.minimum, q.maximum, q.step, q.default_value };
            return true;
        }
        if (errno != ENOTTY)
            return false;
        extendedQuery_ = false;
    }
    v4l2_queryctrl q {};
    q.id = id & ~V4L2_CTRL_FLAG_NEXT_COMPOUND;
    if (call(VIDIOC_QUERYCTRL, &q) != 0)
        return false;
    out = { q.id, q.type, q.flags, Text(q.name), q.minimum, q.maximum, std::uint64_t(std::max(q.step, 1)),
        q.default_value };
    return true;
}

// Menu ids need not be contiguous: a UVC camera's auto exposure offers 1
// (manual) and 3 (aperture priority) and refuses 0 and 2, so each choice
// keeps the id it is written back as.
void V4l2Controls::readMenu(Control& control, const Queried& q) const
{
    const std::int64_t last = std::min(q.max, q.min + kMaxMenuItems - 1);
    for (std::int64_t index = std::max<std::int64_t>(q.min, 0); index <= last; ++index) {
        v4l2_querymenu item {};
        item.id = control.id;
        item.index = std::uint32_t(index);
        if (call(VIDIOC_QUERYMENU, &item) != 0)
            continue;
        control.choiceIds.push_back(index);
        if (control.type == V4L2_CTRL_TYPE_INTEGER_MENU)
            control.choices.push_back(std::to_string(item.value));
        else
            control.choices.push_back(Text(item.name));
    }
}

// VIDIOC_G_CTRL and VIDIOC_S_CTRL reach every 32-bit control whatever its
// class, so the extended variants are not needed here.
bool V4l2Controls::read(Control& control, int& value) const
{
    v4l2_control c {};
    c.id = control.id;
    if (watch_)
        watch_(control.name, control.label);
    const int result = call(VIDIOC_G_CTRL, &c);
    const int error = errno;
    if (watch_)
        watch_({}, {});
    if (result != 0) {
        if (silenced(control))
            qCInfo(lcCapture) << path_.c_str() << ": no answer when" << control.label.c_str() << "was read:"
                              << ErrorText(error).c_str();
        // UVC cameras commonly fail a read of a control they list (EIO).
        else if (error != ENODEV)
            qCInfo(lcCapture) << path_.c_str() << ": cannot read" << control.label.c_str() << ":" << ErrorText(error).c_str();
        return false;
    }
    value = c.value;
    silenced(control); // an answer after kAnswerBound
    return true;
}

bool V4l2Controls::setOnDevice(Control& control, int value)
{
    v4l2_control c {};
    c.id = control.id;
    c.value = value;
    if (watch_)
        watch_(control.name, control.label);
    const int result = call(VIDIOC_S_CTRL, &c);
    const int error = errno;
    if (watch_)
        watch_({}, {});
    if (result != 0) {
        if (silenced(control))
            qCInfo(lcCapture) << path_.c_str() << ": no answer when" << control.label.c_str() << "was set to" << value
                              << ":" << ErrorText(error).c_str();
        else if (error != ENODEV)
            qCInfo(lcCapture) << path_.c_str() << ": cannot set" << control.label.c_str() << "to" << value << ":"
                              << ErrorText(error).c_str();
        return false;
    }
    qCInfo(lcCapture) << path_.c_str() << ":" << control.label.c_str() << "set to" << value;
    control.lastValue = c.value; // as the driver took it
    silenced(control);
    return true;
}
