/*
 * Raises real signals in the test process and reads their actions back, each catch ending with its
 * scope or loop turn because a second Catch fails while one lives.
 */
#include "shell/host/termination_signals.h"

#include <poll.h>

#include <csignal>

#include <gtest/gtest.h>

namespace rumo {
namespace {

// A null new action makes sigaction report the current one without changing it.
void (*ActionOf(int signal))(int) {
  struct sigaction action {};
  ::sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

// The zero timeout makes an empty pipe return false at once instead of blocking.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(TerminationSignalsTest, EachSignalIsRecordedAndWakesThePoller) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(TerminationSignals::Name(signal));
    auto caught = TerminationSignals::Catch();
    ASSERT_TRUE(caught) << caught.error().message();
    TerminationSignals& signals = **caught;
    EXPECT_EQ(signals.received(), 0);
    // Holds in later turns too, because Catch drains the byte that the previous turn's signal left
    // in the lasting pipe.
    EXPECT_FALSE(Readable(signals.wake_descriptor()));
    ASSERT_EQ(::raise(signal), 0);  // the process lives on
    EXPECT_EQ(signals.received(), signal);
    EXPECT_TRUE(Readable(signals.wake_descriptor()));
    // A second signal would take its default action now.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) EXPECT_EQ(ActionOf(s), SIG_DFL) << s;
  }
}

TEST(TerminationSignalsTest, DefaultsComeBackWhenItGoes) {
  {
    auto caught = TerminationSignals::Catch();
    ASSERT_TRUE(caught);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) EXPECT_NE(ActionOf(s), SIG_DFL) << s;
    EXPECT_FALSE(TerminationSignals::Catch()) << "one at a time";
  }
  for (int s : {SIGTERM, SIGINT, SIGHUP}) EXPECT_EQ(ActionOf(s), SIG_DFL) << s;
}

TEST(TerminationSignalsTest, ASignalIgnoredFromTheStartStaysIgnored) {
  ASSERT_NE(std::signal(SIGHUP, SIG_IGN), SIG_ERR);
  {
    auto caught = TerminationSignals::Catch();
    ASSERT_TRUE(caught);
    EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ((*caught)->received(), 0);
    EXPECT_FALSE(Readable((*caught)->wake_descriptor()));
  }
  EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
  // The action belongs to the whole process, so tests run after this one would otherwise inherit
  // SIG_IGN.
  std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace rumo
