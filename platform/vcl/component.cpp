// TComponent: an owner frees what it owns.
#include "platform/vcl/classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner)
    : owner_(owner)
{
    if (owner_)
        owner_->owned_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_)
        std::erase(owner_->owned_, this);
}

void TComponent::DestroyComponents()
{
    // Each deleted component takes itself out of owned_, and a destructor may
    // free other owned components too, so always take the newest still there.
    while (!owned_.empty())
        delete owned_.back();
}
