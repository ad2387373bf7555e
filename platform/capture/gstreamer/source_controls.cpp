/*
 * Turns a pipeline's colour-balance channels and test pattern into one numbered list of controls,
 * and writes values back by those numbers. The constructor finds the elements and takes references
 * on them, which the destructor gives up. Reading goes through elementControls(), which asks the
 * elements for their present values on each call. Its order, the channels first and the pattern
 * last, is the numbering that Set() and Apply() rely on, so the two sides must change together.
 */
#include "platform/capture/gstreamer/source_controls.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// Null unless the property exists and is an enum, because PatternEnum() and PatternValue() read it
// as one. They call this without a null check, so they are only for an element FindPatterned()
// accepted.
GParamSpec* PatternProperty(GstElement* element)
{
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "pattern");
    return spec && G_IS_PARAM_SPEC_ENUM(spec) ? spec : nullptr;
}

GstElement* FindPatterned(GstElement* pipeline)
{
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    GstElement* found = nullptr;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        // The iterator's item loses its reference at the reset below, so the element found needs
        // one of its own; the destructor releases it.
        if (PatternProperty(element))
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// Keeps letters and digits only, in lower case: "White Balance" becomes "whitebalance".
std::string NameFor(const char* label)
{
    std::string name;
    for (const char* c = label; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += char(std::tolower(static_cast<unsigned char>(*c)));
    return name;
}

// Drivers give labels such as "Brightness" or "BRIGHTNESS"; show the
// shouted ones like the others.
std::string LabelFor(const char* label)
{
    std::string text = label;
    // One lower-case letter is enough to leave a label as the driver wrote it.
    bool shouted = std::none_of(text.begin(), text.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
    if (shouted)
        for (std::size_t i = 1; i < text.size(); ++i)
            text[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

GEnumClass* PatternEnum(GstElement* element)
{
    return G_PARAM_SPEC_ENUM(PatternProperty(element))->enum_class;
}

int PatternValue(GstElement* element)
{
    int value = 0;
    g_object_get(element, "pattern", &value, nullptr);
    return value;
}

} // namespace

SourceControls::SourceControls(GstElement* pipeline)
{
    if (!pipeline)
        return;
    GstElement* balance = gst_bin_get_by_interface(GST_BIN(pipeline), GST_TYPE_COLOR_BALANCE);
    if (balance) {
        balance_ = GST_COLOR_BALANCE(balance);
        // The list belongs to the element, so each channel kept past this loop is referenced.
        for (const GList* l = gst_color_balance_list_channels(balance_); l; l = l->next)
            channels_.push_back(GST_COLOR_BALANCE_CHANNEL(gst_object_ref(l->data)));
    }
    patterned_ = FindPatterned(pipeline);
}

SourceControls::~SourceControls()
{
    for (GstColorBalanceChannel* channel : channels_)
        gst_object_unref(channel);
    if (balance_)
        gst_object_unref(balance_);
    if (patterned_)
        gst_object_unref(patterned_);
}

std::vector<SourceControl> SourceControls::Describe()
{
    return elementControls();
}

std::vector<SourceControl> SourceControls::Reread()
{
    return elementControls();
}

std::vector<SourceControl> SourceControls::elementControls()
{
    std::vector<SourceControl> controls;
    for (GstColorBalanceChannel* channel : channels_) {
        SourceControl control;
        control.name = NameFor(channel->label);
        control.label = LabelFor(channel->label);
        control.min = channel->min_value;
        control.max = channel->max_value;
        control.value = gst_color_balance_get_value(balance_, channel);
        controls.push_back(std::move(control));
    }
    if (patterned_) {
        GEnumClass* patterns = PatternEnum(patterned_);
        SourceControl pattern;
        pattern.name = "pattern";
        pattern.label = "Pattern";
        pattern.max = int(patterns->n_values) - 1;
        const int byDefault = G_PARAM_SPEC_ENUM(PatternProperty(patterned_))->default_value;
        // The control's value is a position in the enum's table, not the enum's own number, which
        // may have gaps; Set() translates it back.
        for (guint i = 0; i < patterns->n_values; ++i) {
            pattern.choices.push_back(patterns->values[i].value_nick);
            if (patterns->values[i].value == PatternValue(patterned_))
                pattern.value = int(i);
            if (patterns->values[i].value == byDefault)
                pattern.defaultValue = int(i);
        }
        controls.push_back(pattern);
    }
    return controls;
}

void SourceControls::Set(std::size_t index, int value)
{
    if (index < channels_.size()) {
        // A channel already at the value is not written again.
        if (gst_color_balance_get_value(balance_, channels_[index]) != value)
            gst_color_balance_set_value(balance_, channels_[index], value);
        return;
    }
    // The pattern's index follows the last channel: with four channels it is 4. Other indexes, and
    // positions outside the table, are ignored.
    if (patterned_ && index == channels_.size()) {
        GEnumClass* patterns = PatternEnum(patterned_);
        if (value >= 0 && guint(value) < patterns->n_values)
            g_object_set(patterned_, "pattern", patterns->values[value].value, nullptr);
    }
}

void SourceControls::Apply(const std::vector<int>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        Set(i, values[i]);
}
