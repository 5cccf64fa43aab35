// win32sim: the Win32 that the product and its host call, for Linux.
#pragma once
#include "base.h"
#include "loader.h"
#include "text.h"
#include "user.h"
#include "registry.h"
#include "eventlog.h"
#include "network.h"
#include "files.h"
#include "profile.h"
#include "datetime.h"
