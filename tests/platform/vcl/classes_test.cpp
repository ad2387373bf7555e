/*
 * Checks which components die, and in what order, when an owner or a child is destroyed, and how a
 * memory stream's size, position and bytes change together. Tracked writes its name to a log as it
 * dies, so a component test builds a tree of owned objects, destroys part or all of it and
 * compares the log, which must outlive the tree. The stream tests put a stream through writes,
 * seeks and resizes and look at the counts returned, the position and, through Contents, the
 * bytes.
 */
#include "platform/vcl/classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Records its name in a shared log when destroyed.
class Tracked : public TComponent {
public:
    Tracked(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), name_(std::move(name)), log_(log)
    {
    }
    // Runs before the TComponent destructor, which frees what this one owns; so "b" is logged
    // before "b1".
    ~Tracked() override { log_.push_back(name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(ComponentTest, OwnerFreesOwnedNewestFirst)
{
    std::vector<std::string> log;
    {
        TComponent owner(nullptr);
        new Tracked(&owner, "a", log);
        auto* b = new Tracked(&owner, "b", log);
        new Tracked(b, "b1", log);
        new Tracked(&owner, "c", log);
        EXPECT_EQ(owner.ComponentCount(), 3);
        EXPECT_EQ(owner.Components(1), b);
    }
    // Each logs before its own owned components go.
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "b1", "a"}));
}

TEST(ComponentTest, DeletedComponentLeavesItsOwner)
{
    std::vector<std::string> log;
    TComponent owner(nullptr);
    new Tracked(&owner, "a", log);
    auto* b = new Tracked(&owner, "b", log);
    new Tracked(&owner, "c", log);
    // The deleted child takes itself off the owner's list; otherwise DestroyComponents would free
    // it a second time.
    delete b;
    ASSERT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(0)->Owner(), &owner);
    owner.DestroyComponents();
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "c", "a"}));
}

// A component whose destructor frees a sibling owned by the same owner.
class FreesSibling : public TComponent {
public:
    FreesSibling(TComponent* owner, TComponent* sibling) : TComponent(owner), sibling_(sibling) {}
    ~FreesSibling() override { delete sibling_; }

private:
    TComponent* sibling_;
};

TEST(ComponentTest, DestructorThatFreesASiblingIsSafe)
{
    std::vector<std::string> log;
    auto* owner = new TComponent(nullptr);
    auto* sibling = new Tracked(owner, "sibling", log);
    // Created last, so freed first: its destructor deletes the sibling while the owner is still
    // working through its list. In the other order the sibling would already be gone and be
    // deleted twice.
    new FreesSibling(owner, sibling);
    delete owner;
    EXPECT_EQ(log, std::vector<std::string>{"sibling"});
}

std::string Contents(TMemoryStream& s)
{
    // The size is passed because the bytes may hold zeros, where a plain C string would end.
    return std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size()));
}

TEST(MemoryStreamTest, WriteThenReadBack)
{
    TMemoryStream s;
    EXPECT_EQ(s.Write("hello", 5), 5);
    EXPECT_EQ(s.Write(" world", 6), 6);
    EXPECT_EQ(s.Size(), 11);
    EXPECT_EQ(s.Position(), 11);
    char buffer[16] = {};
    EXPECT_EQ(s.Read(buffer, 4), 0); // at the end
    s.SetPosition(6);
    // The buffer began as zeros, so the five bytes read are followed by a terminator.
    EXPECT_EQ(s.Read(buffer, 16), 5); // only what is there
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(s.Position(), 11);
}

TEST(MemoryStreamTest, OverwriteInTheMiddleKeepsTheSize)
{
    TMemoryStream s;
    s.Write("abcdef", 6);
    s.SetPosition(2);
    s.Write("XY", 2);
    EXPECT_EQ(Contents(s), "abXYef");
    EXPECT_EQ(s.Position(), 4);
}

TEST(MemoryStreamTest, WritePastTheEndFillsTheGapWithZeros)
{
    TMemoryStream s;
    s.Write("ab", 2);
    // Bytes 2 to 4 were never written; the write at 5 makes the size 6.
    s.SetPosition(5);
    s.Write("c", 1);
    EXPECT_EQ(Contents(s), std::string("ab\0\0\0c", 6));
}

TEST(MemoryStreamTest, SetSizeKeepsOrClampsThePosition)
{
    TMemoryStream s;
    s.Write("abcdef", 6);
    s.SetPosition(2);
    s.SetSize(10);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(Contents(s).substr(0, 6), "abcdef");
    s.SetPosition(8);
    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(Contents(s), "abc");
}

TEST(MemoryStreamTest, ClearEmptiesAndRewinds)
{
    TMemoryStream s;
    s.Write("abc", 3);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    s.Write("z", 1);
    EXPECT_EQ(Contents(s), "z");
}

// The memory is kept for reuse: bytes from before a Clear or a shrink must
// never come back as the contents of a grown stream.
TEST(MemoryStreamTest, GrowingAgainShowsZerosNotOldBytes)
{
    TMemoryStream s;
    s.Write("abcdef", 6);
    // Cuts the stream to "ab"; growing to 4 then uncovers the places where "cd" stood.
    s.SetSize(2);
    s.SetSize(4);
    EXPECT_EQ(Contents(s), std::string("ab\0\0", 4));
    s.Clear();
    s.SetPosition(3);
    s.Write("z", 1);
    EXPECT_EQ(Contents(s), std::string("\0\0\0z", 4));
    s.Clear();
    std::string big(100000, 'q'); // past the kept memory: the old bytes move along
    s.Write("xy", 2);
    s.Write(big.data(), std::int64_t(big.size()));
    EXPECT_EQ(Contents(s), "xy" + big);
}

TEST(MemoryStreamTest, NothingMovesForEmptyOrNegativeRequests)
{
    TMemoryStream s;
    s.Write("abc", 3);
    char c = 0;
    EXPECT_EQ(s.Write("x", 0), 0);
    EXPECT_EQ(s.Write("x", -1), 0);
    s.SetPosition(0);
    EXPECT_EQ(s.Read(&c, -1), 0);
    s.SetPosition(-2);
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Write("x", 1), 0);
    // Position plus one would overflow a signed 64-bit number, so the write is refused with 0.
    s.SetPosition(std::numeric_limits<std::int64_t>::max()); // the end would wrap round
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_EQ(Contents(s), "abc");
}

} // namespace
