#!/usr/bin/env python3
"""Generates the C++ side of the administration server's type library from its description.

Usage: gen_typelib.py <description> <output folder>

Description syntax (one item a line, "#" starts a comment):
  library <name> <LIBID> <major>.<minor> <lcid> "<help string>"
  enum <Name> <GUID>            then lines "<value name> = <number>", closed by "end"
  dispinterface <Name> <GUID>   closed by "end" (event interfaces without members)
  interface <Name> <IID> ["<doc>"]  then member lines in vtable order, closed by "end":
      <DISPID> [get|put] <Name>[(<parameters>)][: <type>]
      parameters: groups "[inout|out] A, B: TYPE" separated by ";"
  coclass <Name> <CLSID> <default interface> ["<doc>"] [creatable] [source <event interface>]

Outputs (in the output folder): admserver_types.h (enumerations, interfaces, type information),
admserver_dispatch.cpp (dispatch tables), admserver_base.h (bases that answer E_NOTIMPL),
admserver_client.h / admserver_client.cpp (typed late-bound client wrappers).
"""
import os
import re
import sys

SCALARS = {"VARIANT", "BSTR", "I4", "BOOL"}


class Error(Exception):
    pass


def fail(lineno, text):
    raise Error(f"line {lineno}: {text}")


def parse(path):
    lib = None
    enums, interfaces, dispinterfaces, coclasses = [], [], [], []
    current = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if current is not None:
                if line == "end":
                    current = None
                    continue
                if current["kind"] == "enum":
                    m = re.fullmatch(r"(\w+)\s*=\s*(-?\d+)", line)
                    if not m:
                        fail(lineno, "enumeration value expected")
                    current["values"].append((m.group(1), int(m.group(2))))
                elif current["kind"] == "interface":
                    current["members"].append(parse_member(line, lineno))
                else:
                    fail(lineno, "event interfaces have no members")
                continue
            words = line.split()
            if words[0] == "library":
                m = re.fullmatch(r'library (\w+) (\{[0-9A-F-]+\}) (\d+)\.(\d+) (\d+) "([^"]*)"', line)
                if not m:
                    fail(lineno, "malformed library line")
                lib = dict(name=m.group(1), guid=m.group(2), major=int(m.group(3)), minor=int(m.group(4)),
                           lcid=int(m.group(5)), doc=m.group(6))
            elif words[0] in ("enum", "dispinterface", "interface"):
                m = re.fullmatch(r'(\w+) (\w+) (\{[0-9A-F-]+\})(?: "([^"]*)")?', line)
                if not m:
                    fail(lineno, f"malformed {words[0]} line")
                current = dict(kind=words[0], name=m.group(2), guid=m.group(3), doc=m.group(4) or "",
                               values=[], members=[])
                {"enum": enums, "dispinterface": dispinterfaces, "interface": interfaces}[words[0]].append(current)
            elif words[0] == "coclass":
                m = re.fullmatch(r'coclass (\w+) (\{[0-9A-F-]+\}) (\w+)(?: "([^"]*)")?( creatable)?(?: source (\w+))?',
                                 line)
                if not m:
                    fail(lineno, "malformed coclass line")
                coclasses.append(dict(name=m.group(1), guid=m.group(2), iface=m.group(3), doc=m.group(4) or "",
                                      creatable=bool(m.group(5)), source=m.group(6) or ""))
            else:
                fail(lineno, f"unknown item {words[0]}")
    if current is not None:
        raise Error(f"{current['name']}: missing end")
    if lib is None:
        raise Error("missing library line")
    return lib, enums, interfaces, dispinterfaces, coclasses


def parse_member(line, lineno):
    m = re.fullmatch(r"(-?\d+)\s+(?:(get|put)\s+)?(\w+)\s*(?:\((.*)\))?\s*(?::\s*(\w+))?", line)
    if not m:
        fail(lineno, "malformed member")
    dispid, kind, name, params_text, type_ = int(m.group(1)), m.group(2) or "method", m.group(3), m.group(4), m.group(5)
    params = []
    if params_text:
        for group in params_text.split(";"):
            g = re.fullmatch(r"\s*(?:(inout|out)\s+)?([\w\s,]+?)\s*:\s*(\w+)\s*", group)
            if not g:
                fail(lineno, f"malformed parameters: {group}")
            for pname in g.group(2).split(","):
                params.append(dict(name=pname.strip(), dir=g.group(1) or "in", type=g.group(3)))
    ret = type_
    if kind == "put":
        if not type_:
            fail(lineno, "a put needs the type of its value")
        params.append(dict(name="Value", dir="in", type=type_))
        ret = None
    if kind == "get" and not type_:
        fail(lineno, "a get needs a type")
    return dict(dispid=dispid, kind=kind, name=name, params=params, ret=ret, line=lineno)


class Model:
    def __init__(self, lib, enums, interfaces, dispinterfaces, coclasses):
        self.lib, self.enums, self.interfaces = lib, enums, interfaces
        self.dispinterfaces, self.coclasses = dispinterfaces, coclasses
        self.enum_names = {e["name"] for e in enums}
        self.iface_names = {i["name"] for i in interfaces}
        self.coclass_iface = {c["name"]: c["iface"] for c in coclasses}
        for c in coclasses:
            if c["iface"] not in self.iface_names:
                raise Error(f"coclass {c['name']}: unknown interface {c['iface']}")
        for i in interfaces:
            seen = set()
            for mem in i["members"]:
                key = (mem["dispid"], mem["kind"])
                if key in seen:
                    raise Error(f"{i['name']}.{mem['name']}: DISPID {mem['dispid']} used twice")
                seen.add(key)
                for p in mem["params"] + ([dict(type=mem["ret"])] if mem["ret"] else []):
                    self.category(p["type"], f"{i['name']}.{mem['name']}")

    def category(self, t, where="?"):
        if t in SCALARS:
            return t
        if t in self.enum_names:
            return "ENUM"
        if t in self.iface_names or t in self.coclass_iface:
            return "OBJECT"
        raise Error(f"{where}: unknown type {t}")

    def iface_of(self, t):
        return self.coclass_iface.get(t, t)


def cname(name):
    return name[0].lower() + name[1:]


def method_name(mem):
    return {"get": "get_", "put": "put_"}.get(mem["kind"], "") + mem["name"]


def guid_init(g):
    return f'com::Guid::FromString("{g}")'


# --- server side: interface declarations -------------------------------------------------------

def server_param(model, p):
    t, cat, n = p["type"], model.category(p["type"]), cname(p["name"])
    byref = p["dir"] != "in"
    if cat == "VARIANT":
        return f"com::Variant* {n}" if byref else f"const com::Variant& {n}"
    if cat == "BSTR":
        return f"std::string* {n}" if byref else f"const std::string& {n}"
    if cat == "I4":
        return f"int32_t* {n}" if byref else f"int32_t {n}"
    if cat == "BOOL":
        return f"bool* {n}" if byref else f"bool {n}"
    if cat == "ENUM":
        return f"{t}* {n}" if byref else f"{t} {n}"
    iface = model.iface_of(t)
    return f"com::Ptr<{iface}>* {n}" if byref else f"const com::Ptr<{iface}>& {n}"


def server_signature(model, mem):
    parts = [server_param(model, p) for p in mem["params"]]
    if mem["ret"]:
        parts.append(server_param(model, dict(name="Value", dir="out", type=mem["ret"])))
    return f"com::HRESULT {method_name(mem)}({', '.join(parts)})"


def gen_types(model):
    out = ["// Generated from admserver.tld by gen_typelib.py. Do not edit.",
           "#pragma once", "#include <cstdint>", "#include <span>", "#include <string>", "",
           '#include "compat/com/dispatch.h"', "", "namespace admserver {", ""]
    lib = model.lib
    out += [f'inline constexpr char kLibraryName[] = "{lib["name"]}";',
            f'inline constexpr char kLibraryHelp[] = "{lib["doc"]}";',
            f"inline constexpr int kLibraryMajor = {lib['major']};",
            f"inline constexpr int kLibraryMinor = {lib['minor']};",
            f"inline constexpr int kLibraryLcid = {lib['lcid']};",
            "extern const com::Guid kLibid;", ""]
    for e in model.enums:
        out.append(f"enum class {e['name']} : int32_t {{")
        out += [f"    {n} = {v}," for n, v in e["values"]]
        out += ["};", f"extern const com::Guid kGuid{e['name']};", ""]
    for i in model.interfaces:
        out.append(f"class {i['name']};")
    out.append("")
    for d in model.dispinterfaces:
        out.append(f"extern const com::Guid kIid{d['name']};")
    out.append("")
    for i in model.interfaces:
        out.append(f"class {i['name']} : public com::IDispatch {{")
        out.append("public:")
        out.append("    static const com::Guid kIid;")
        out.append("    static const com::DispatchTable& DispatchMembers();")
        for mem in i["members"]:
            out.append(f"    virtual {server_signature(model, mem)} = 0;")
        out += ["};", ""]
    out += ["// What the registration and the tests need to know of the library.",
            "struct MemberInfo {", "    com::DispId id;", "    const char* name;", "    com::InvokeKind kind;", "};",
            "struct InterfaceInfo {", "    const char* name;", "    const com::Guid* iid;",
            "    std::span<const MemberInfo> members;  // vtable order", "};",
            "struct CoclassInfo {", "    const char* name;", "    const com::Guid* clsid;",
            "    const char* interfaceName;", "    const com::Guid* iid;",
            "    const char* description;", "    bool creatable;", "    const char* sourceInterface;", "};",
            "struct EnumInfo {", "    const char* name;", "    const com::Guid* guid;",
            "    std::span<const std::pair<const char*, int32_t>> values;", "};",
            "std::span<const InterfaceInfo> Interfaces();", "std::span<const CoclassInfo> Coclasses();",
            "std::span<const EnumInfo> Enums();", "", "}  // namespace admserver", ""]
    return "\n".join(out)


# --- server side: dispatch tables --------------------------------------------------------------

def convert_in(model, t, expr):
    cat = model.category(t)
    if cat == "VARIANT":
        return expr
    if cat == "BSTR":
        return f"{expr}.ToText()"
    if cat == "I4":
        return f"{expr}.ToI4()"
    if cat == "BOOL":
        return f"{expr}.ToBool()"
    if cat == "ENUM":
        return f"static_cast<{t}>({expr}.ToI4())"
    return f"ObjectArg<{model.iface_of(t)}>({expr})"


def convert_out(model, t, expr):
    cat = model.category(t)
    if cat == "VARIANT":
        return expr
    if cat == "BSTR":
        return f"com::Variant::Text({expr})"
    if cat == "I4":
        return f"com::Variant::I4({expr})"
    if cat == "BOOL":
        return f"com::Variant::Bool({expr})"
    if cat == "ENUM":
        return f"com::Variant::I4(static_cast<int32_t>({expr}))"
    return f"com::Variant::Dispatch(com::Ptr<com::IDispatch>({expr}.get()))"


def local_type(model, t):
    cat = model.category(t)
    return {"VARIANT": "com::Variant", "BSTR": "std::string", "I4": "int32_t", "BOOL": "bool"}.get(
        cat, t if cat == "ENUM" else f"com::Ptr<{model.iface_of(t)}>")


def local_init(model, t):
    cat = model.category(t)
    if cat == "ENUM":
        return f"{t}{{}}"
    if cat in ("I4", "BOOL"):
        return "{}"
    return "{}"


def gen_thunk(model, iface, mem):
    lines = ["[](void* self, std::vector<com::Variant>& args, com::Variant* result) -> com::HRESULT {"]
    if not mem["params"] and not mem["ret"]:
        lines = ["[](void* self, std::vector<com::Variant>&, com::Variant*) -> com::HRESULT {"]
    elif not mem["params"]:
        lines = ["[](void* self, std::vector<com::Variant>&, com::Variant* result) -> com::HRESULT {"]
    elif not mem["ret"]:
        lines = ["[](void* self, std::vector<com::Variant>& args, com::Variant*) -> com::HRESULT {"]
    # One call into the administration library at a time, whatever the number of clients.
    lines.append("    const auto call = frame::EnterCall();")
    call_args, after = [], []
    for idx, p in enumerate(mem["params"]):
        cat = model.category(p["type"])
        if p["dir"] == "in":
            call_args.append(convert_in(model, p["type"], f"args[{idx}]"))
        elif cat == "VARIANT":
            if p["dir"] == "out":
                lines.append(f"    args[{idx}] = com::Variant();")
            call_args.append(f"&args[{idx}]")
        else:
            init = convert_in(model, p["type"], f"args[{idx}]") if p["dir"] == "inout" else local_init(model, p["type"])
            lines.append(f"    {local_type(model, p['type'])} p{idx} = {init};")
            call_args.append(f"&p{idx}")
            after.append(f"    args[{idx}] = {convert_out(model, p['type'], f'p{idx}')};")
    if mem["ret"]:
        if model.category(mem["ret"]) == "VARIANT":
            lines.append("    *result = com::Variant();")
            call_args.append("result")
        else:
            lines.append(f"    {local_type(model, mem['ret'])} value = {local_init(model, mem['ret'])};")
            call_args.append("&value")
            after.append(f"    *result = {convert_out(model, mem['ret'], 'value')};")
    lines.append(f"    com::HRESULT hr = static_cast<{iface['name']}*>(self)->{method_name(mem)}({', '.join(call_args)});")
    # Out-parameters keep what the member left in them, also when it failed.
    lines += after
    lines.append("    frame::RaiseIfFailed(hr);")
    lines += ["    return hr;", "}"]
    return lines


def gen_dispatch(model):
    kinds = {"method": "com::DISPATCH_METHOD", "get": "com::DISPATCH_PROPERTYGET", "put": "com::DISPATCH_PROPERTYPUT"}
    out = ["// Generated from admserver.tld by gen_typelib.py. Do not edit.",
           '#include "adminserver/method_frame.h"', '#include "adminserver/typelib/admserver_types.h"', "",
           "namespace admserver {", "namespace {", "",
           "// An object argument: empty is none; anything else must be an object of this server with the",
           "// interface asked for.",
           "template <class I>", "com::Ptr<I> ObjectArg(const com::Variant& v) {",
           "    com::Ptr<com::IDispatch> d = v.ToDispatch();", "    if (!d) return nullptr;",
           "    com::Ptr<I> p = com::Query<I>(d);",
           '    if (!p) throw com::ComError(com::DISP_E_TYPEMISMATCH, "Object of another kind");',
           "    return p;", "}", "", "}  // namespace", "",
           f"const com::Guid kLibid = {guid_init(model.lib['guid'])};"]
    for e in model.enums:
        out.append(f"const com::Guid kGuid{e['name']} = {guid_init(e['guid'])};")
    for d in model.dispinterfaces:
        out.append(f"const com::Guid kIid{d['name']} = {guid_init(d['guid'])};")
    progid = {c["iface"]: f"{model.lib['name']}.{c['name']}" for c in model.coclasses}
    for i in model.interfaces:
        n = i["name"]
        out += ["", f"const com::Guid {n}::kIid = {guid_init(i['guid'])};", "",
                "namespace {", f"const com::DispMember k{n}Members[] = {{"]
        for mem in i["members"]:
            thunk = gen_thunk(model, i, mem)
            out.append(f'    {{{mem["dispid"]}, "{mem["name"]}", {kinds[mem["kind"]]}, {len(mem["params"])},')
            out += ["     " + l for l in thunk[:-1]]
            out.append("     }},")
        out += ["};", f"const MemberInfo k{n}Info[] = {{"]
        for mem in i["members"]:
            out.append(f'    {{{mem["dispid"]}, "{mem["name"]}", {kinds[mem["kind"]]}}},')
        out += ["};", "}  // namespace", "",
                f"const com::DispatchTable& {n}::DispatchMembers() {{",
                f'    static const com::DispatchTable table(k{n}Members, "{progid.get(n, model.lib["name"] + "." + n)}");',
                "    return table;", "}"]
    out += ["", "namespace {", "const InterfaceInfo kInterfaces[] = {"]
    for i in model.interfaces:
        out.append(f'    {{"{i["name"]}", &{i["name"]}::kIid, k{i["name"]}Info}},')
    out += ["};", "const CoclassInfo kCoclasses[] = {"]
    for c in model.coclasses:
        out.append(f'    {{"{c["name"]}", &kClsid{c["name"]}, "{c["iface"]}", &{c["iface"]}::kIid, '
                   f'"{c["doc"]}", {"true" if c["creatable"] else "false"}, "{c["source"]}"}},')
    out.append("};")
    for e in model.enums:
        out.append(f"const std::pair<const char*, int32_t> k{e['name']}Values[] = {{")
        out += [f'    {{"{n}", {v}}},' for n, v in e["values"]]
        out.append("};")
    out.append("const EnumInfo kEnums[] = {")
    out += [f'    {{"{e["name"]}", &kGuid{e["name"]}, k{e["name"]}Values}},' for e in model.enums]
    out += ["};", "}  // namespace", ""]
    for c in model.coclasses:
        out.append(f"const com::Guid kClsid{c['name']} = {guid_init(c['guid'])};")
    out += ["", "std::span<const InterfaceInfo> Interfaces() { return kInterfaces; }",
            "std::span<const CoclassInfo> Coclasses() { return kCoclasses; }",
            "std::span<const EnumInfo> Enums() { return kEnums; }", "", "}  // namespace admserver", ""]
    # The class identifiers are used in the tables above; declare them first.
    decl = [f"extern const com::Guid kClsid{c['name']};" for c in model.coclasses]
    idx = out.index("namespace {")
    out[idx:idx] = decl + [""]
    return "\n".join(out)


def gen_base(model):
    out = ["// Generated from admserver.tld by gen_typelib.py. Do not edit.", "#pragma once",
           "// Bases of the server classes: reference counting, QueryInterface and IDispatch from the",
           "// interface's table, and every member answering E_NOTIMPL until the class builds it.",
           '#include "adminserver/typelib/admserver_types.h"', '#include "compat/com/dispatch_object.h"', "",
           "namespace admserver {", ""]
    for c in model.coclasses:
        out.append(f"extern const com::Guid kClsid{c['name']};")
    out.append("")
    for i in model.interfaces:
        out += [f"class {i['name'][1:]}Base : public com::DispatchObject<{i['name']}> {{", "public:"]
        for mem in i["members"]:
            sig = server_signature(model, mem)
            # Parameter names are dropped: the bodies do not use them.
            sig = re.sub(r"(\(|, )([^,()]*?)\s+\w+(?=,|\))", r"\1\2", sig)
            out.append(f"    {sig} override {{ return com::E_NOTIMPL; }}")
        out += ["};", ""]
    out += ["}  // namespace admserver", ""]
    return "\n".join(out)


# --- client side -------------------------------------------------------------------------------

def client_type(model, t):
    cat = model.category(t)
    return {"VARIANT": "com::Variant", "BSTR": "std::string", "I4": "int32_t", "BOOL": "bool"}.get(
        cat, t if cat == "ENUM" else f"{model.iface_of(t)}Client")


def client_param(model, p):
    t, cat, n = p["type"], model.category(p["type"]), cname(p["name"])
    ct = client_type(model, t)
    if p["dir"] != "in":
        return f"{ct}& {n}"
    if cat in ("I4", "BOOL", "ENUM"):
        return f"{ct} {n}"
    return f"const {ct}& {n}"


def to_variant(model, t, expr):
    cat = model.category(t)
    if cat == "VARIANT":
        return expr
    if cat == "OBJECT":
        return f"com::Variant::Dispatch({expr}.dispatch())"
    return convert_out(model, t, expr)


def from_variant(model, t, expr):
    cat = model.category(t)
    if cat == "OBJECT":
        return f"{model.iface_of(t)}Client({expr}.ToDispatch())"
    return convert_in(model, t, expr)


def gen_client(model):
    h = ["// Generated from admserver.tld by gen_typelib.py. Do not edit.", "#pragma once",
         "// Typed wrappers for the clients of the administration server: each member is a late-bound",
         "// call by DISPID on the object's IDispatch (local or a proxy); a failed call throws",
         "// com::ComError with the server's description.",
         "#include <string>", "", '#include "adminserver/typelib/admserver_types.h"', "",
         "namespace admserver {", ""]
    for i in model.interfaces:
        h.append(f"class {i['name']}Client;")
    h.append("")
    cpp = ["// Generated from admserver.tld by gen_typelib.py. Do not edit.",
           '#include "adminserver/typelib/admserver_client.h"', "", '#include "compat/com/activation.h"', "",
           "namespace admserver {", ""]
    for c in model.coclasses:
        cpp.append(f"extern const com::Guid kClsid{c['name']};")
    cpp.append("")
    kinds = {"method": "com::DISPATCH_METHOD", "get": "com::DISPATCH_PROPERTYGET", "put": "com::DISPATCH_PROPERTYPUT"}
    for i in model.interfaces:
        n = f"{i['name']}Client"
        h += [f"class {n} {{", "public:", f"    {n}() = default;",
              f"    explicit {n}(com::Ptr<com::IDispatch> d) : d_(std::move(d)) {{}}",
              "    const com::Ptr<com::IDispatch>& dispatch() const { return d_; }",
              "    explicit operator bool() const { return static_cast<bool>(d_); }"]
        for mem in i["members"]:
            ret = client_type(model, mem["ret"]) if mem["ret"] else "void"
            params = ", ".join(client_param(model, p) for p in mem["params"])
            h.append(f"    {ret} {method_name(mem)}({params}) const;")
            body = [f"{ret} {n}::{method_name(mem)}({params}) const {{",
                    "    std::vector<com::Variant> args;"]
            if mem["params"]:
                body.append(f"    args.reserve({len(mem['params'])});")
            for p in mem["params"]:
                v = "com::Variant()" if p["dir"] == "out" else to_variant(model, p["type"], cname(p["name"]))
                body.append(f"    args.push_back({v});")
            call = f"com::CallById(d_.get(), {mem['dispid']}, {kinds[mem['kind']]}, args)"
            body.append(f"    com::Variant value = {call};" if mem["ret"] else f"    {call};")
            for idx, p in enumerate(mem["params"]):
                if p["dir"] != "in":
                    body.append(f"    {cname(p['name'])} = {from_variant(model, p['type'], f'args[{idx}]')};")
            if mem["ret"]:
                body.append(f"    return {from_variant(model, mem['ret'], 'value')};")
            body += ["}", ""]
            cpp += body
        h += ["", "private:", "    com::Ptr<com::IDispatch> d_;", "};", ""]
    for c in model.coclasses:
        if c["creatable"]:
            h += [f"// Creates a {c['name']} object on this computer (empty name) or a named one.",
                  f"{c['iface']}Client Create{c['name']}(const std::string& computer = {{}});", ""]
            cpp += [f"{c['iface']}Client Create{c['name']}(const std::string& computer) {{",
                    f"    return {c['iface']}Client(com::CreateObject(kClsid{c['name']}, computer));", "}", ""]
    h += ["}  // namespace admserver", ""]
    cpp += ["}  // namespace admserver", ""]
    return "\n".join(h), "\n".join(cpp)


def write(path, text):
    # Unchanged outputs are left alone so that the build does not recompile them.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        model = Model(*parse(sys.argv[1]))
    except Error as e:
        print(f"{sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "admserver_types.h"), gen_types(model))
    write(os.path.join(out, "admserver_dispatch.cpp"), gen_dispatch(model))
    write(os.path.join(out, "admserver_base.h"), gen_base(model))
    h, cpp = gen_client(model)
    write(os.path.join(out, "admserver_client.h"), h)
    write(os.path.join(out, "admserver_client.cpp"), cpp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
