// What the user learns of plug-ins that fail, and the marks that keep a plug-in that stopped the
// program from being opened again.
//
// Loading and opening a plug-in runs its code inside the program: a plug-in that crashes takes the
// program with it. Before those calls a mark naming the plug-in is written to a small file in the
// configuration folder and cleared when they return; a mark still there at a later opening is a
// plug-in that never returned, and it is left out until the user adds it again in the setup dialog.
// Problems are queued for the application's window thread, which shows each one once per run.
#pragma once

#include <string>
#include <vector>

// The plug-in list setting's entries: every line ended by a line feed, in order, empty lines
// included; text after the last line feed is not an entry.
std::vector<std::string> ParseVstPluginList(const std::string& text);
// A list of paths as another program gives it (one path or several lines, the last one with or
// without its line feed, carriage returns before line feeds dropped) in the setting's form: every
// entry followed by one line feed. Empty for a text without an entry.
std::string VstPluginListFromText(const std::string& text);

// Queues "the plug-in at path cannot be used: reason" for the user, once per path and reason in a
// run, and tells the notifier. Any thread.
void ReportVstPluginProblem(const std::string& path, const std::string& reason);
// Queues, once per run, that the plug-in at path is left out because its mark was found.
void ReportVstPluginLeftOut(const std::string& path);
// The queued texts, oldest first; the queue is emptied.
std::vector<std::string> TakeVstPluginProblems();
// Called (on the reporting thread) after a problem was queued; the application posts itself a
// message so that the texts are shown outside the caller's locks.
void SetVstProblemNotifier(void (*notify)());

// Called on the window thread before a plug-in is first loaded in this run (the application writes
// the recovery copies of modified scores, so that a crash in the plug-in loses no work).
void SetVstBeforeFirstOpen(void (*flush)());
// Calls the flush hook when any of the paths has not been loaded yet in this run, and counts them as
// loaded from now on.
void PrepareVstPluginOpening(const std::vector<std::string>& paths);

// The marks' file in the configuration folder.
std::string VstPluginMarksPath();
// True when the file holds a mark for the path (an opening that never returned).
bool IsVstPluginMarked(const std::string& path);
// Adds a mark for the path, written through before the risky call.
void MarkVstPluginOpening(const std::string& path);
// Removes the mark that MarkVstPluginOpening added, once the risky call has returned.
void UnmarkVstPluginOpening(const std::string& path);
// Removes every mark of the path (and lets its problems be reported again in this run).
void ClearVstPluginMark(const std::string& path);
