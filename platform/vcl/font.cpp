// TFont: the attributes of text, and a font handle made from them.
#include "platform/vcl/graphics.h"
#include "platform/vcl/vcl_internal.h"

#include <QFontDatabase>
#include <QString>

#include <cmath>
#include <cstring>

namespace {

// Holds a font's attributes and makes the platform handle only when Handle is called. Changing the
// name or height deletes that handle, so callers must fetch it again rather than keep it; the
// colour is not part of it and leaves it alone.
constexpr int kScreenDpi = 96;

bool FaceInstalled(const String& name)
{
    return !name.empty() && QFontDatabase::hasFamily(QString::fromStdString(name));
}

} // namespace

TFont::TFont() = default;

TFont::~TFont()
{
    Changed();
}

void TFont::SetColor(TColor color)
{
    color_ = color;
}

void TFont::SetName(const String& name)
{
    vcl::SetProperty(name_, name, [this] { Changed(); });
}

void TFont::SetHeight(int height)
{
    vcl::SetProperty(height_, height, [this] { Changed(); });
}

int TFont::Size() const
{
    return int(std::lround(-height_ * 72.0 / kScreenDpi));
}

void TFont::SetSize(int points)
{
    // 10 points are 13.33 pixels, stored as -13; Size turns that into 9.75 and rounds it back to
    // 10.
    SetHeight(-int(std::lround(points * double(kScreenDpi) / 72.0)));
}

HFONT TFont::Handle()
{
    if (handle_)
        return handle_;
    LOGFONTA logFont{};
    logFont.lfHeight = height_;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfQuality = NONANTIALIASED_QUALITY;
    // A face that is not installed leaves the name empty for the platform to choose.
    if (FaceInstalled(name_))
        std::strncpy(logFont.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
    handle_ = CreateFontIndirectA(&logFont);
    return handle_;
}

// The handle no longer matches the attributes; the next request makes one.
void TFont::Changed()
{
    if (handle_)
        DeleteObject(handle_);
    handle_ = nullptr;
}
