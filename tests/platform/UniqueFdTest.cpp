#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file/UniqueFd.h"

namespace {

using platform::UniqueFd;

// A pipe whose write end the test hands to UniqueFd. The read end stays
// here and tells whether the write end is still open: a read finds the end
// of the stream once no write end is left, and nothing to read before.
class WatchedPipe {
public:
    WatchedPipe()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        m_read = ends[0];
        m_write = ends[1];
    }
    ~WatchedPipe()
    {
        if (WriteEndOpen())
            ::close(m_write);
        ::close(m_read);
    }
    WatchedPipe(const WatchedPipe&) = delete;
    WatchedPipe& operator=(const WatchedPipe&) = delete;

    int WriteEnd() const { return m_write; }
    bool WriteEndOpen() const
    {
        char byte = 0;
        return ::read(m_read, &byte, 1) < 0 && errno == EAGAIN;
    }

private:
    int m_read = -1;
    int m_write = -1;
};

struct OwnershipCase {
    const char* name;
    // Works with UniqueFds over the write ends a and b of two pipes; all of
    // them are gone when it returns.
    void (*act)(int a, int b);
    bool aOpen;  // afterwards
    bool bOpen;
};

void PrintTo(const OwnershipCase& c, std::ostream* out)
{
    *out << c.name;
}

const OwnershipCase kOwnershipCases[] = {
    {"ClosesWhenItGoes", [](int a, int) { UniqueFd held(a); EXPECT_EQ(held.Get(), a); }, false, true},
    {"ResetClosesTheOldAndHoldsTheNew",
     [](int a, int b) {
         UniqueFd held(a);
         held.Reset(b);
         EXPECT_EQ(held.Get(), b);
     },
     false, false},
    {"ResetToNoneCloses",
     [](int a, int) {
         UniqueFd held(a);
         held.Reset();
         EXPECT_FALSE(held.IsValid());
     },
     false, true},
    {"ResetToTheSameKeepsIt",
     [](int a, int) {
         UniqueFd held(a);
         held.Reset(a);
         EXPECT_EQ(held.Release(), a);
     },
     true, true},
    {"ReleaseHandsItOver",
     [](int a, int) {
         UniqueFd held(a);
         EXPECT_EQ(held.Release(), a);
         EXPECT_FALSE(held.IsValid());
     },
     true, true},
    {"MoveConstructionCarriesIt",
     [](int a, int) {
         UniqueFd from(a);
         const UniqueFd to(std::move(from));
         EXPECT_FALSE(from.IsValid());
         EXPECT_EQ(to.Get(), a);
     },
     false, true},
    {"MoveAssignmentClosesWhatItHeld",
     [](int a, int b) {
         UniqueFd from(a);
         UniqueFd to(b);
         to = std::move(from);
         EXPECT_FALSE(from.IsValid());
         EXPECT_EQ(to.Release(), a);
     },
     true, false},
    {"MoveAssignmentToItselfKeepsIt",
     [](int a, int) {
         UniqueFd held(a);
         UniqueFd& same = held;
         held = std::move(same);
         EXPECT_EQ(held.Release(), a);
     },
     true, true},
    {"CloseClosesAndReports",
     [](int a, int) {
         UniqueFd held(a);
         EXPECT_TRUE(held.Close());
         EXPECT_FALSE(held.IsValid());
         EXPECT_TRUE(held.Close()) << "nothing left to close";
     },
     false, true},
    {"AnEmptyOneClosesNothing",
     [](int, int) {
         UniqueFd empty;
         EXPECT_FALSE(empty.IsValid());
         UniqueFd moved(std::move(empty));
         moved.Reset();
         EXPECT_TRUE(moved.Close());
     },
     true, true},
};

class UniqueFdOwnership : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(UniqueFdOwnership, ClosesExactlyWhatItOwns)
{
    const OwnershipCase& c = GetParam();
    const WatchedPipe a;
    const WatchedPipe b;
    c.act(a.WriteEnd(), b.WriteEnd());
    EXPECT_EQ(a.WriteEndOpen(), c.aOpen);
    EXPECT_EQ(b.WriteEndOpen(), c.bOpen);
}

INSTANTIATE_TEST_SUITE_P(Steps, UniqueFdOwnership, ::testing::ValuesIn(kOwnershipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A number that is no open descriptor (the write end of a pipe, closed).
int ClosedNumber()
{
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    ::close(ends[1]);
    return ends[1];
}

// The close on the way out leaves errno to what the caller set; Close tells
// a failed close and why.
TEST(UniqueFdErrors, ClosingOnTheWayOutKeepsErrnoAndCloseReportsFailure)
{
    {
        UniqueFd stale(ClosedNumber());
        errno = ENOENT;
        stale.Reset();
        EXPECT_EQ(errno, ENOENT);
    }
    {
        errno = ENOENT;
        { const UniqueFd stale(ClosedNumber()); }
        EXPECT_EQ(errno, ENOENT);
    }
    UniqueFd stale(ClosedNumber());
    EXPECT_FALSE(stale.Close());
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(stale.IsValid());
}

}  // namespace
