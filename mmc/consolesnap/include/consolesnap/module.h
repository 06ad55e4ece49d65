// The snap-in module's services for the rest of the library: where resources come from, texts,
// help-file names, text conversion and module version texts.
#pragma once

#include "kernel/module_loader.h"

#include <string>

// The module's own handle.
HINSTANCE GetModuleInstance();
// Where dialogs, bitmaps, icons and texts are loaded from: the localized resource library
// snaptext.dll when it loaded at attach, else the module itself.
HINSTANCE GetResourceInstance();

// The text of the string-table number from the resource instance (at most 1023 characters);
// the empty text when there is none.
std::wstring LoadText(UINT id);

// The module's folder followed by "\"; the empty text when the module's name cannot be read.
std::wstring GetHelpFolder();
// "help.chm".
std::wstring GetHelpFileName();
// "<topic>.html".
std::wstring FormatHelpTopic(int topic);
// "help.chm::/<topic>.html", the path the console's help display takes.
std::wstring GetHelpTopicPath(int topic);

// The narrow text converted with the ANSI code page; throws std::runtime_error
// "conv_to_wchar called mbstowcs() failed." when it does not convert.
std::wstring conv_to_wchar(const std::string& text);

// The file version "a.b.c.d" of the module's fixed version information (null: the program's);
// the empty text when the module, its version resource or the information's signature is missing.
std::wstring GetModuleVersionText(const wchar_t* module_name);

namespace consolesnap::detail {

// The path of the resource library beside a module: the folder cut at the last "/" or, when
// there is none, at the last "\", then "\snaptext.dll". A bare name gives "snaptext.dll".
std::wstring ResourceLibraryPath(const std::wstring& module_path);
// The folder of a module path cut the same way, followed by "\"; empty for a bare name.
std::wstring ModuleFolder(const std::wstring& module_path);

}  // namespace consolesnap::detail
