// win32sim's control of the shell for tests and hosts: what the user does in the folder
// browser. Not a Win32 API.
#pragma once
#include "base.h"

#include <string>
#include <vector>

namespace w32s {

// Answers for the next folder browsers (SHBrowseForFolderW), in order, one per action
// of the user: a computer of the world's network neighbourhood is picked and confirmed;
// any other text is typed into the edit box and fails validation (the callback gets
// BFFM_VALIDATEFAILEDW and, when it keeps the browser open, the next answer follows);
// "" or no answer left cancels. Loading another world drops what is left.
WIN32SIM_API_CPP void QueueBrowseAnswers(std::vector<std::string> answers);
WIN32SIM_API_CPP void ClearBrowseAnswers();

} // namespace w32s
