// win32sim's control of the network for tests and hosts: how credential prompts are
// answered. Not a Win32 API.
#pragma once
#include "base.h"

#include <vector>

namespace w32s {

enum class CredentialAnswer { Ok, Cancel };

// Answers for the next credential prompts, in order; a prompt with none left takes its
// computer's promptAnswer from the world. Loading another world drops what is left.
WIN32SIM_API_CPP void QueueCredentialAnswers(std::vector<CredentialAnswer> answers);
WIN32SIM_API_CPP void ClearCredentialAnswers();

} // namespace w32s
