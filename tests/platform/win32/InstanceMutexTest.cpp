// One copy per session: the named mutex as copies in one process and in
// other processes see it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Win32TestSupport.h"
#include "platform/win32/InstanceMutex.h"

namespace platform::win32 {
namespace {

using test::uniqueName;

// What a child copy of this test program does, told through its
// environment: claim the name and say what it found, or claim it and wait
// to be killed.
constexpr wchar_t CHILD_NAME[] = L"TARVOLIN_TEST_MUTEX";
// With "hold" the child keeps the name until it is killed; with any other role it reports and ends
// at once.
constexpr wchar_t CHILD_ROLE[] = L"TARVOLIN_TEST_MUTEX_ROLE";
// Distinct from the 0 and 1 that a GoogleTest program normally returns, so a child that never
// reached the claim is not mistaken for an answer.
constexpr DWORD SAW_ANOTHER = 10, SAW_NONE = 11;
constexpr DWORD CHILD_TIMEOUT_MS = 30000;

// On success the length leaves out the terminator; when the buffer is too small it is the size
// needed, 512 or more. Unset, empty and too long all come back as an empty string.
std::wstring environment(const wchar_t* name) {
  wchar_t value[512];
  const DWORD length = GetEnvironmentVariableW(name, value, 512);
  return length > 0 && length < 512 ? std::wstring(value, length) : std::wstring();
}

// Runs this program again as a child with one test selected.
PROCESS_INFORMATION startChild(const std::wstring& mutexName, const wchar_t* role) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=InstanceMutexChild.Run";
  // The child inherits these because CreateProcessW gets no environment block of its own. They are
  // removed again right after the start, so InstanceMutexChild.Run still skips itself in this
  // process.
  SetEnvironmentVariableW(CHILD_NAME, mutexName.c_str());
  SetEnvironmentVariableW(CHILD_ROLE, role);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, &child);
  SetEnvironmentVariableW(CHILD_NAME, nullptr);
  SetEnvironmentVariableW(CHILD_ROLE, nullptr);
  EXPECT_TRUE(started) << "CreateProcessW failed with " << GetLastError();
  return child;
}

// Waits for the child, then closes both of its handles, so it may be called once per child.
DWORD exitCodeOf(PROCESS_INFORMATION& child) {
  DWORD code = 0;
  if (WaitForSingleObject(child.hProcess, CHILD_TIMEOUT_MS) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 99);
    ADD_FAILURE() << "the child copy did not end";
  }
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code;
}

// This is the child's side and shows up in normal runs as a skipped test.
TEST(InstanceMutexChild, Run) {
  const std::wstring name = environment(CHILD_NAME);
  if (name.empty()) GTEST_SKIP() << "runs only as the child of another test";
  InstanceMutex mutex(name);
  const bool another = mutex.anotherCopyRuns();
  if (environment(CHILD_ROLE) == L"hold") {
    // Tells the parent it holds the name, then waits to be killed.
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L".ready").c_str());
    // Only opened here, never created: the parent must have made the event before starting the
    // child.
    if (ready != nullptr) SetEvent(ready);
    Sleep(CHILD_TIMEOUT_MS);
  }
  // Leaves at once with the answer as exit code, before GoogleTest can return its own.
  ExitProcess(another ? SAW_ANOTHER : SAW_NONE);
}

TEST(InstanceMutex, FirstClaimFindsNoOtherCopyAndKeepsItsAnswer) {
  InstanceMutex first(uniqueName(L"first"));
  EXPECT_FALSE(first.anotherCopyRuns());
  EXPECT_FALSE(first.anotherCopyRuns());
}

TEST(InstanceMutex, SecondClaimSeesTheFirstUntilItGoes) {
  const std::wstring name = uniqueName(L"second");
  // Held by pointer so that it can be destroyed in the middle of the test.
  auto first = std::make_unique<InstanceMutex>(name);
  ASSERT_FALSE(first->anotherCopyRuns());
  {
    // The inner scope ends this claim before the name is tried again, leaving first as the only
    // holder.
    InstanceMutex second(name);
    EXPECT_TRUE(second.anotherCopyRuns());
  }
  first.reset();
  InstanceMutex later(name);
  EXPECT_FALSE(later.anotherCopyRuns()) << "the name outlived the copy that claimed it";
}

TEST(InstanceMutex, AnotherProcessSeesTheClaim) {
  const std::wstring name = uniqueName(L"process");
  InstanceMutex mine(name);
  ASSERT_FALSE(mine.anotherCopyRuns());
  PROCESS_INFORMATION child = startChild(name, L"report");
  EXPECT_EQ(exitCodeOf(child), SAW_ANOTHER);
}

TEST(InstanceMutex, AProcessOnItsOwnFindsNoOtherCopy) {
  PROCESS_INFORMATION child = startChild(uniqueName(L"alone"), L"report");
  EXPECT_EQ(exitCodeOf(child), SAW_NONE);
}

TEST(InstanceMutex, ACopyKilledOutrightLeavesTheNameFree) {
  const std::wstring name = uniqueName(L"killed");
  // Made before the child starts, or the child would find no event to set.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (name + L".ready").c_str());
  PROCESS_INFORMATION child = startChild(name, L"hold");
  ASSERT_EQ(WaitForSingleObject(ready, CHILD_TIMEOUT_MS), WAIT_OBJECT_0)
      << "the child never claimed the name";
  {
    InstanceMutex whileHeld(name);
    EXPECT_TRUE(whileHeld.anotherCopyRuns());
  }
  TerminateProcess(child.hProcess, 1);
  // TerminateProcess only begins the end. Waiting here makes sure the process is gone, and its
  // handles with it, before the name is claimed again.
  exitCodeOf(child);
  InstanceMutex after(name);
  EXPECT_FALSE(after.anotherCopyRuns());
  CloseHandle(ready);
}

}  // namespace
}  // namespace platform::win32
