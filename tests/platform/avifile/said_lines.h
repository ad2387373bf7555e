// The lines the AVI file service says (its category's warnings) while one
// of these lives, also in a forked child, which inherits the collector.
#pragma once

#include <string>
#include <vector>

#include <QtGlobal>

class SaidLines {
public:
    SaidLines();
    ~SaidLines();
    SaidLines(const SaidLines&) = delete;
    SaidLines& operator=(const SaidLines&) = delete;

    // Everything said so far, and forgets it.
    std::vector<std::string> take();

private:
    QtMessageHandler previous_ = nullptr;
};
