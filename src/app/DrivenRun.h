#pragma once

// A test seam for the real program: with the environment variable "VELMORAN_DRIVE" the program
// does by itself what a person would do in its windows, through the same buttons, so that a
// test can kill it in the middle of an operation (see platform/CrashPoint.h). The variable
// holds words separated by blanks:
// - "password:<text>" answers the start's password prompt with the text;
// - "keychange:<text>" changes the password to the text once the main window is open, through
//   the preferences and the password window; an empty text sets the factory default;
// - "restore:<generation>" restores that backup generation once the main window is open;
// - "delete:all" selects every resource of the main window's list and deletes them with the
//   Delete key, the question answered with Return, once the main window is open (it says only
//   that it has begun);
// - "question:<name>" opens a modal question as a person would and leaves it open, for a quit
//   signal to meet: "quit" (the quit confirmation), "preferences-save" and
//   "preferences-incomplete" (the preferences' closing questions asked by a confirmed quit),
//   "editor-discard" (the editor's discard question asked by a confirmed quit), "restore" (the
//   first question of a restore), "password-window", and at the start "password-prompt" and
//   "already-running".
//   The error output says "Driven question <name> open" once it is on the screen.
// The error output says "Driven <word> begun" as the operation's button is clicked and
// "Driven <word> done" when its closing note shows. Without the variable nothing happens.
namespace DrivenRun {

// Before the start-up: the answer to the password prompt.
void prepare();
// Once the main window is open: the operation.
void begin();

} // namespace DrivenRun
