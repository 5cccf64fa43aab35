// win32sim's control of the network for tests and hosts: how credential prompts are
// answered, and services that stop while a program runs. Not a Win32 API.
#pragma once
#include "base.h"

#include <string>
#include <vector>

namespace w32s {

enum class CredentialAnswer { Ok, Cancel };

// Answers for the next credential prompts, in order; a prompt with none left takes its
// computer's promptAnswer from the world. Loading another world drops what is left.
WIN32SIM_API_CPP void QueueCredentialAnswers(std::vector<CredentialAnswer> answers);
WIN32SIM_API_CPP void ClearCredentialAnswers();

// A remote service stops (or a firewall starts to block it) or answers again, as the
// world's `eventLogService` and `remoteRegistry` would say; handles already open to it
// feel it at their next call. False for an unknown computer.
enum class RemoteService { EventLog, Registry };
WIN32SIM_API_CPP bool SetRemoteService(const std::string& computer, RemoteService service,
                                       bool answers);

} // namespace w32s
