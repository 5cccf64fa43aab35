// The user's actions for the plugin's dialogs, as wfxhost's --ui takes them: steps
// separated by ';' (type ID TEXT; check ID; uncheck ID; select ID INDEX; click ID;
// key enter|esc; answer yes|no|ok|cancel|retry|ignore|abort). One parser for win32sim's
// dialogs and for real Windows dialogs driven by wfxhost. Standard C++ only.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace uiscript {

// One value per action word; ParseStep maps each word to its value through a table, so a new verb
// needs a table entry and its handling there.
enum class Verb { Type, Check, Uncheck, Select, Click, Key, Answer };

// One parsed step: ParseStep sets only the fields its verb uses, and the others keep their
// defaults.
struct Step {
    Verb verb = Verb::Click;
    int id = 0;
    std::string text; // UTF-8, for type
    int index = 0;    // for select
    int answer = 0;   // IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7
    // For key only: true for enter, false for esc.
    bool enter = false;
    // Used in error messages: the trimmed text between separators, with quotes and backslashes
    // still in it.
    std::string source; // the step as written
};

namespace detail {

// Strips spaces, tabs, CR and LF from both ends; empty or all-blank input gives an empty string.
inline std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Lowers ASCII letters only, so verb and answer words match in any case while other bytes, UTF-8
// included, pass unchanged.
inline std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// The next blank-separated word of s from *pos.
inline std::string Word(const std::string& s, size_t* pos) {
    // Only space and tab separate words; at the end, *pos becomes s.size() and the word is empty,
    // which callers use to detect a missing or an extra word.
    size_t b = s.find_first_not_of(" \t", *pos);
    if (b == std::string::npos) {
        *pos = s.size();
        return {};
    }
    size_t e = std::min(s.find_first_of(" \t", b), s.size());
    *pos = e;
    return s.substr(b, e - b);
}

inline bool ParseInt(const std::string& s, int* out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and leading-0 octal: "1000" and "0x3E8" both give 1000, while
    // "010" gives 8.
    long long v = std::strtoll(s.c_str(), &end, 0);
    // Rejects trailing characters, as in "12ab", and any value outside int, after strtoll has read
    // it as a 64-bit value.
    if (*end || v < INT_MIN || v > INT_MAX)
        return false;
    *out = int(v);
    return true;
}

// Splits at ';' outside quotes; a backslash in quotes keeps the next character.
inline bool SplitSteps(const std::string& script, std::vector<std::string>* out,
                       std::string* error) {
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        // Escapes count only inside quotes: the backslash and its character both stay in the step,
        // so an escaped quote or ';' neither toggles quoting nor splits; ParseStep drops the
        // backslash later.
        if (quoted && c == '\\' && i + 1 < script.size()) {
            cur += c;
            cur += script[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            out->push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last step needs no ';': 'type 5 "a;b"; click 1' gives two steps, and the ';' inside the
    // quotes stays in the first.
    out->push_back(Trim(cur));
    // Drops the empty pieces left by ';;', a trailing ';' or blank stretches.
    std::erase_if(*out, [](const std::string& s) { return s.empty(); });
    if (quoted)
        *error = "unterminated quote in the script";
    return !quoted;
}

inline bool ParseStep(const std::string& source, Step* step, std::string* error) {
    static const std::pair<const char*, Verb> verbs[] = {
        {"type", Verb::Type},     {"check", Verb::Check}, {"uncheck", Verb::Uncheck},
        {"select", Verb::Select}, {"click", Verb::Click}, {"key", Verb::Key},
        {"answer", Verb::Answer}};
    static const std::pair<const char*, int> answers[] = {
        {"ok", 1}, {"cancel", 2}, {"abort", 3}, {"retry", 4}, {"ignore", 5}, {"yes", 6}, {"no", 7}};
    size_t pos = 0;
    std::string verb = Lower(Word(source, &pos));
    auto v =
        std::find_if(std::begin(verbs), std::end(verbs), [&](auto& p) { return verb == p.first; });
    // Every message quotes the whole step, for example: step 'key tab': a key is enter or esc.
    auto fail = [&](const std::string& why) {
        *error = "step '" + source + "': " + why;
        return false;
    };
    if (v == std::end(verbs))
        return fail("unknown action '" + verb + "'");
    step->verb = v->second;
    step->source = source;
    if (step->verb == Verb::Answer || step->verb == Verb::Key) {
        std::string what = Lower(Word(source, &pos));
        if (step->verb == Verb::Key) {
            if (what != "enter" && what != "esc")
                return fail("a key is enter or esc");
            step->enter = what == "enter";
        } else {
            auto a = std::find_if(std::begin(answers), std::end(answers),
                                  [&](auto& p) { return what == p.first; });
            if (a == std::end(answers))
                return fail("an answer is yes, no, ok, cancel, retry, ignore or abort");
            step->answer = a->second;
        }
    } else {
        // Every other verb starts with a control id in any form ParseInt accepts; a missing id is
        // an empty word and fails here.
        if (!ParseInt(Word(source, &pos), &step->id))
            return fail("a control id is a number");
        if (step->verb == Verb::Type) {
            std::string rest = Trim(source.substr(pos));
            // Only text that starts with a quote is unquoted; otherwise the rest is taken
            // literally, inner blanks included, and 'type 5' alone types empty text.
            if (!rest.empty() && rest.front() == '"') {
                std::string text;
                size_t i = 1;
                for (; i < rest.size() && rest[i] != '"'; ++i)
                    text += rest[i] == '\\' && i + 1 < rest.size() ? rest[++i] : rest[i];
                // Succeeds only when the closing quote is the last character, which leaves i at
                // rest.size() - 1.
                if (i + 1 != rest.size())
                    return fail("text after the closing quote");
                rest = text;
            }
            step->text = rest;
            // Returns before the end-of-step check because the text has already taken the rest of
            // the step.
            return true;
        }
        if (step->verb == Verb::Select &&
            (!ParseInt(Word(source, &pos), &step->index) || step->index < 0))
            return fail("select needs an item index");
    }
    // Rejects extra words, as in 'click 5 6' or 'key enter now'.
    if (!Word(source, &pos).empty())
        return fail("unexpected words at the end");
    return true;
}

} // namespace detail

// The steps of a script; false with a message for bad syntax.
inline bool Parse(const std::string& script, std::vector<Step>* steps, std::string* error) {
    std::vector<std::string> sources;
    if (!detail::SplitSteps(script, &sources, error))
        return false;
    // Stops at the first bad step; steps parsed before it stay appended to *steps.
    for (const auto& source : sources) {
        Step step;
        if (!detail::ParseStep(source, &step, error))
            return false;
        steps->push_back(std::move(step));
    }
    return true;
}

} // namespace uiscript
