// Plugin paths: "\" the root, "\Log" a local log, "\Display Name\" a known host's folder,
// "\Display Name\Log" a log of that host, "\Add Connection" the entry that adds a host.
#pragma once
#include "hosts/favor_list.h"

extern const WCHAR g_szAddConnection[];

// Turns the path at *ppszPos into the known host named by its first part (null for an
// entry of the root or a name no known host has) and moves *ppszPos to the text after
// the host part.
KnownHost* ResolvePath(const CFavorList& hosts, const WCHAR** ppszPos);
