/*
 * Turns a font handle into a QFont, built once from its logical font and kept in the entry.
 */
#include "platform/gdi/gdi_qt.h"

#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi_objects.h"

QFont gdi::FontFromHandle(HFONT font)
{
    gdi::Font* entry = gdi::FindFont(font);
    if (!entry)
        entry = gdi::FindFont(gdi::StockFont());
    if (!entry->qfont)
        entry->qfont = gdi::FontFromLogFont(entry->logFont);
    return *entry->qfont;
}
