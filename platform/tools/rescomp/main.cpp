// rescomp: compiles a module's resource files into a C++ source that registers them with the
// module when it loads. With --base, the files are a localization of the base files and are
// checked against them: a missing dialog or control fails, a missing string warns.
//
//   rescomp -o out.cpp [--blob out.bin] [--depfile out.d] [--base base.res]... file.res...
//
// A type library (resource type TYPELIB) is described by a block of its own:
//   typelib 1 SampleLib "{libid}" version 1,0 help "Sample 1.0 Type Library"
//       interface ISample "{iid}" dual help "ISample Interface"
//           method 1 Add long a, long b, out retval long sum help "Adds"
//           propget 2 Name out retval BSTR name
//           propput 2 Name BSTR name
//       end
//       dispinterface _ISampleEvents "{iid}"
//           method 1 Changed BSTR name
//       end
//       coclass Sample "{clsid}" help "Sample Class"
//           interface ISample default
//           source _ISampleEvents default
//       end
//   end
// Members are method, propget, propput or propputref with their DISPID and name; a dual
// interface's members sit in its vtable in this order, after IDispatch's. Parameters are
// [in] [out] [retval] [optional] TYPE NAME (in when neither is given), TYPE one of short, long,
// int, char, byte, ushort, ulong, uint, hyper, uhyper, float, double, CY, DATE, BSTR,
// VARIANT_BOOL, SCODE, VARIANT, IDispatch, IUnknown; a retval comes last and only a VARIANT may
// be optional. "hidden" marks a type, "noncreatable" a class; the first interface of each
// direction is a class's default when none is marked. "typelib N "file"" embeds a compiled
// library as it is.
#include "forms.h"
#include "script.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string output;
    std::string blob;
    std::string depfile;
    std::vector<std::string> bases;
    std::vector<std::string> inputs;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "-o") {
            if (!value(options.output)) return false;
        } else if (arg == "--blob") {
            if (!value(options.blob)) return false;
        } else if (arg == "--depfile") {
            if (!value(options.depfile)) return false;
        } else if (arg == "--base") {
            std::string base;
            if (!value(base)) return false;
            options.bases.push_back(base);
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            options.inputs.push_back(arg);
        }
    }
    return !options.inputs.empty() && (!options.output.empty() || !options.blob.empty());
}

std::string Location(const rescomp::Where& where) {
    return where.file + ":" + std::to_string(where.line);
}

// Each dialog and control of the base must be in the localization; each string should be.
int CheckLocalization(const rescomp::Script& base, const rescomp::Script& local) {
    int errors = 0;
    for (const auto& [id, dialog] : base.dialogs) {
        const auto found = local.dialogs.find(id);
        if (found == local.dialogs.end()) {
            std::cerr << Location(dialog.where) << ": error: dialog " << id
                      << " is missing from the localization\n";
            ++errors;
            continue;
        }
        std::set<std::uint32_t> present;
        for (const rescomp::Control& control : found->second.controls) present.insert(control.id);
        for (const rescomp::Control& control : dialog.controls) {
            if (control.id == 0xFFFFFFFFu || present.count(control.id) != 0) continue;
            std::cerr << Location(found->second.where) << ": error: dialog " << id
                      << " lacks control " << control.id << " of " << Location(control.where)
                      << "\n";
            ++errors;
        }
    }
    for (const auto& [id, entry] : base.strings) {
        if (local.strings.count(id) == 0) {
            std::cerr << Location(entry.where) << ": warning: string " << id
                      << " is missing from the localization\n";
        }
    }
    return errors;
}

std::string SourceText(const std::vector<std::uint8_t>& blob,
                       const std::vector<std::string>& inputs) {
    std::ostringstream out;
    out << "// Compiled resources of";
    for (const std::string& input : inputs) out << ' ' << input.substr(input.find_last_of('/') + 1);
    out << "; written by rescomp, not to be edited.\n"
        << "#include \"kernel/resource_blob.h\"\n\nnamespace {\n\n"
        << "alignas(8) const unsigned char kResources[] = {";
    for (std::size_t i = 0; i < blob.size(); ++i) {
        if (i % 16 == 0) out << "\n   ";
        out << ' ' << static_cast<unsigned>(blob[i]) << ',';
    }
    out << "\n};\n\n"
        << "struct Registration {\n"
        << "    Registration() { platform::RegisterModuleResources(kResources, sizeof kResources); "
           "}\n"
        << "    ~Registration() { platform::UnregisterModuleResources(kResources); }\n"
        << "} registration;\n\n}  // namespace\n";
    return out.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::cerr << path << ": error: cannot write the file\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << "usage: rescomp -o out.cpp [--blob out.bin] [--depfile out.d] "
                     "[--base base.res]... file.res...\n";
        return 2;
    }
    try {
        // The base files' defines serve the localization too.
        rescomp::Script base;
        for (const std::string& path : options.bases) rescomp::ReadScriptFile(path, base);
        rescomp::Script script;
        script.defines = base.defines;
        for (const std::string& path : options.inputs) rescomp::ReadScriptFile(path, script);
        if (!options.bases.empty() && CheckLocalization(base, script) != 0) return 1;
        const std::vector<std::uint8_t> blob = rescomp::BuildBlob(rescomp::Compile(script));
        if (!options.blob.empty() &&
            !WriteFile(options.blob, std::string(blob.begin(), blob.end()))) {
            return 1;
        }
        if (!options.output.empty() &&
            !WriteFile(options.output, SourceText(blob, options.inputs))) {
            return 1;
        }
        if (!options.depfile.empty()) {
            std::string text = (options.output.empty() ? options.blob : options.output) + ":";
            for (const std::string& path : options.bases) text += " " + path;
            for (const std::string& path : options.inputs) text += " " + path;
            for (const rescomp::FileResource& file : script.files) text += " " + file.path;
            if (!WriteFile(options.depfile, text + "\n")) return 1;
        }
        return 0;
    } catch (const rescomp::ScriptError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
