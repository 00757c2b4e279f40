#pragma once

class QPrinter;
class QTextDocument;
class QWidget;

// Four tasks of the preferences window's tasks menu. Their dialogues are shown within the
// preferences window, which passes itself.
namespace MyIdentity {

// True when a file was chosen and the copy made; false when cancelled or the copy failed.
bool ConfigExport(QWidget* preferences);
// True when the chosen file passed the authenticity check and was loaded.
bool ConfigImport(QWidget* preferences);
// Always true, also when printing was cancelled.
bool ConfigPrint(QWidget* preferences);
// True when a file was chosen and written; false when cancelled.
bool ConfigSaveAsText(QWidget* preferences);

// Prints a text in blocks 520 wide and at most 760 high, each page's block at 20, 20, in the
// printer's units; lines are never split between pages.
void PrintTextBlocks(QTextDocument& text, QPrinter& printer);
// The same on the printer chosen in the print dialogue; false when it was cancelled.
bool PrintTextBlocksAsChosen(QTextDocument& text, QWidget* parent);

} // namespace MyIdentity
