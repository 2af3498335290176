/*
 * Turns assembly text into GLSL one line at a time, without building a syntax tree.
 * TranslateVertexShader strips comments, checks the version line and hands each instruction to
 * TranslateLine, which parses the operands, gets a vec4 expression from Expression and appends one
 * assignment to the body. The body keeps the assembly's register names as GLSL names, so the
 * declarations written around it at the end must cover each register the parser lets through. The
 * inputs that were read are collected on the way, because an undeclared one needs a constant in
 * its place.
 */
#include "platform/gl/gl_vs_translate.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace platform::gl {

namespace {

constexpr int kOutputTexSets = 8;

enum class RegKind { kTemp, kInput, kConst, kPos, kColour, kTex, kFog };

struct Operand {
    RegKind kind = RegKind::kTemp;
    int index = 0;
    bool negate = false;
    std::string swizzle; ///< sources: four letters; destinations: the write mask or ""
};

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Accepts one to three decimal digits with a value below limit. The length cap comes before atoi,
// so the value is at most 999 and cannot overflow; "r12" fails against the limit 12, and a bare
// "r" fails as empty.
bool ParseNumber(const std::string& digits, int limit, int& out) {
    if (digits.empty() || digits.size() > 3) return false;
    for (char ch : digits) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    }
    out = std::atoi(digits.c_str());
    return out < limit;
}

// The limits match what TranslateVertexShader declares: 12 temporaries, 16 inputs, c[96], two
// colours and kOutputTexSets texture outputs. Raising a limit here alone gives GLSL that names an
// undeclared variable or indexes past the array.
bool ParseRegister(const std::string& name, Operand& op) {
    if (name == "oPos") {
        op.kind = RegKind::kPos;
        return true;
    }
    if (name == "oFog") {
        op.kind = RegKind::kFog;
        return true;
    }
    if (name.rfind("oD", 0) == 0) {
        op.kind = RegKind::kColour;
        return ParseNumber(name.substr(2), 2, op.index);
    }
    if (name.rfind("oT", 0) == 0) {
        op.kind = RegKind::kTex;
        return ParseNumber(name.substr(2), kOutputTexSets, op.index);
    }
    if (name.empty()) return false;
    std::string digits = name.substr(1);
    switch (name[0]) {
    case 'r':
        op.kind = RegKind::kTemp;
        return ParseNumber(digits, 12, op.index);
    case 'v':
        op.kind = RegKind::kInput;
        return ParseNumber(digits, 16, op.index);
    case 'c':
        op.kind = RegKind::kConst;
        return ParseNumber(digits, 96, op.index);
    default:
        return false;
    }
}

bool IsOutput(RegKind k) {
    return k == RegKind::kPos || k == RegKind::kColour || k == RegKind::kTex || k == RegKind::kFog;
}

// "-r3.xyz" and the like; a source swizzle shorter than four letters repeats
// its last letter.
bool ParseOperand(const std::string& text, bool destination, Operand& op, std::string& error) {
    std::string t = Trim(text);
    if (!t.empty() && t[0] == '-') {
        op.negate = true;
        t = Trim(t.substr(1));
    }
    // Without a dot, find gives npos and substr takes the whole text as the name. "r0" then means
    // all four components, while "r0." with nothing behind the dot is an error.
    size_t dot = t.find('.');
    std::string name = t.substr(0, dot);
    std::string swizzle = dot == std::string::npos ? "" : t.substr(dot + 1);
    if (!ParseRegister(name, op)) {
        error = "bad register '" + t + "'";
        return false;
    }
    if (swizzle.size() > 4 || (dot != std::string::npos && swizzle.empty())) {
        error = "bad swizzle '" + t + "'";
        return false;
    }
    for (char ch : swizzle) {
        if (ch != 'x' && ch != 'y' && ch != 'z' && ch != 'w') {
            error = "bad swizzle '" + t + "'";
            return false;
        }
    }
    if (destination) {
        if (op.negate || op.kind == RegKind::kInput || op.kind == RegKind::kConst) {
            error = "cannot write '" + t + "'";
            return false;
        }
        // A write mask names its components in order, each once.
        for (size_t i = 1; i < swizzle.size(); ++i) {
            // Strictly rising positions in "xyzw" rule out disorder and repeats at once: "xz"
            // passes as 0, 2, while "zx" and "xx" fail. A repeated component would also be invalid
            // on the left of a GLSL assignment.
            if (std::string("xyzw").find(swizzle[i]) <= std::string("xyzw").find(swizzle[i - 1])) {
                error = "bad write mask '" + t + "'";
                return false;
            }
        }
        op.swizzle = swizzle;
        return true;
    }
    if (IsOutput(op.kind)) {
        error = "cannot read '" + t + "'";
        return false;
    }
    // Padding to four letters makes each source a vec4, which Expression relies on. "xy" becomes
    // "xyyy" and "x" becomes "xxxx", whose .w is x again, so rcp and rsq read the component that
    // was written last.
    if (swizzle.empty()) swizzle = "xyzw";
    while (swizzle.size() < 4) swizzle += swizzle.back();
    op.swizzle = swizzle;
    return true;
}

std::string Numbered(const char* prefix, int index, const char* suffix = "") {
    std::string name = prefix;
    name += std::to_string(index);
    name += suffix;
    return name;
}

std::string RegisterName(RegKind kind, int index) {
    switch (kind) {
    case RegKind::kTemp:
        return Numbered("r", index);
    case RegKind::kInput:
        return Numbered("v", index);
    case RegKind::kConst:
        return Numbered("c[", index, "]");
    case RegKind::kPos:
        return "oPos";
    case RegKind::kColour:
        return "oD" + std::to_string(index);
    case RegKind::kTex:
        return "oT" + std::to_string(index);
    default:
        return "oFog";
    }
}

// The parentheses keep the minus with its operand inside a longer expression: sub r0, r1, -r2
// gives r1.xyzw - (-r2.xyzw).
std::string Source(const Operand& op) {
    std::string s = RegisterName(op.kind, op.index) + "." + op.swizzle;
    return op.negate ? "(-" + s + ")" : s;
}

// The count leaves out the destination, so a line carries sources + 1 operands.
struct Instruction {
    const char* name;
    int sources;
};

// A name added here also needs a branch in Expression, which returns true with expr untouched for
// a name it does not handle.
constexpr Instruction kInstructions[] = {
    {"mov", 1}, {"add", 2}, {"sub", 2}, {"mul", 2}, {"mad", 3}, {"min", 2}, {"max", 2},
    {"slt", 2}, {"sge", 2}, {"dp3", 2}, {"dp4", 2}, {"rcp", 1}, {"rsq", 1}, {"m4x4", 2},
};

// The instruction's result as a vec4.
bool Expression(const std::string& op, const std::vector<Operand>& s, std::string& expr,
                std::string& error) {
    // Each branch yields a vec4, so a result fits under any write mask. The comparisons convert a
    // bvec4, giving 1.0 or 0.0 for each component, and the scalar results of dp3, dp4, rcp and rsq
    // are spread over all four.
    auto a = [&](int i) { return Source(s[size_t(i)]); };
    if (op == "mov")
        expr = a(0);
    else if (op == "add")
        expr = a(0) + " + " + a(1);
    else if (op == "sub")
        expr = a(0) + " - " + a(1);
    else if (op == "mul")
        expr = a(0) + " * " + a(1);
    else if (op == "mad")
        expr = a(0) + " * " + a(1) + " + " + a(2);
    else if (op == "min")
        expr = "min(" + a(0) + ", " + a(1) + ")";
    else if (op == "max")
        expr = "max(" + a(0) + ", " + a(1) + ")";
    else if (op == "slt")
        expr = "vec4(lessThan(" + a(0) + ", " + a(1) + "))";
    else if (op == "sge")
        expr = "vec4(greaterThanEqual(" + a(0) + ", " + a(1) + "))";
    else if (op == "dp3")
        expr = "vec4(dot((" + a(0) + ").xyz, (" + a(1) + ").xyz))";
    else if (op == "dp4")
        expr = "vec4(dot(" + a(0) + ", " + a(1) + "))";
    // The scalar operations read the last component of the swizzle.
    else if (op == "rcp")
        expr = "vec4(1.0 / (" + a(0) + ").w)";
    else if (op == "rsq")
        expr = "vec4(inversesqrt(abs((" + a(0) + ").w)))";
    else if (op == "m4x4") {
        // A matrix is four consecutive registers starting at the one named, so the last valid
        // starts are c92 (rows c92 to c95) and r8 (rows r8 to r11). The rows are written below
        // without sign or swizzle, so an operand that has its own is refused. TranslateLine marks
        // just the named input as read, not the three after it, and inputs are refused as well.
        const Operand& m = s[1];
        if (m.negate || m.swizzle != "xyzw" || (m.kind == RegKind::kConst && m.index > 92) ||
            (m.kind == RegKind::kTemp && m.index > 8) || m.kind == RegKind::kInput) {
            error = "bad matrix operand";
            return false;
        }
        // All four dot products sit in one vec4 constructor, which is evaluated before the
        // assignment. The destination may therefore also be the source vector or a matrix row, as
        // in m4x4 r0, r0, c4.
        expr = "vec4(";
        for (int row = 0; row < 4; ++row) {
            expr +=
                (row ? ", dot(" : "dot(") + a(0) + ", " + RegisterName(m.kind, m.index + row) + ")";
        }
        expr += ")";
    }
    return true;
}

bool TranslateLine(const std::string& line, std::string& body, std::vector<bool>& inputsRead,
                   std::string& error) {
    size_t space = line.find_first_of(" \t");
    std::string op = line.substr(0, space);
    const Instruction* ins = nullptr;
    for (const Instruction& i : kInstructions) {
        if (op == i.name) ins = &i;
    }
    if (!ins) {
        error = "unknown instruction '" + op + "'";
        return false;
    }
    std::vector<std::string> parts;
    std::string rest = space == std::string::npos ? "" : line.substr(space);
    std::stringstream stream(rest);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    // The count is checked before parts is indexed. An empty field between commas counts as an
    // operand, so add r0,,r1 passes here and fails in ParseOperand as a bad register.
    if (int(parts.size()) != ins->sources + 1) {
        error = "'" + op + "' takes " + std::to_string(ins->sources + 1) + " operands";
        return false;
    }
    Operand dst;
    if (!ParseOperand(parts[0], true, dst, error)) return false;
    std::vector<Operand> sources(size_t(ins->sources));
    for (int i = 0; i < ins->sources; ++i) {
        if (!ParseOperand(parts[size_t(i) + 1], false, sources[size_t(i)], error)) return false;
        if (sources[size_t(i)].kind == RegKind::kInput)
            inputsRead[size_t(sources[size_t(i)].index)] = true;
    }
    std::string expr;
    if (!Expression(op, sources, expr, error)) return false;
    std::string target = RegisterName(dst.kind, dst.index);
    // With a mask, the same letters select from the target and from the result, so each component
    // keeps its place: mov r0.xz, c4 gives r0.xz = (c[4].xyzw).xz and leaves r0.y and r0.w alone.
    // The parentheses apply the mask to the whole expression instead of its last term.
    if (dst.swizzle.empty()) {
        body += "    " + target + " = " + expr + ";\n";
    } else {
        body += "    " + target + "." + dst.swizzle + " = (" + expr + ")." + dst.swizzle + ";\n";
    }
    return true;
}

} // namespace

// The output glsl is assigned only at the end, so a failure sets error and leaves the caller's
// glsl as it was. A text with just a version line is accepted and yields the start values of the
// outputs.
bool TranslateVertexShader(const std::string& text, const std::vector<VertexElement>& declaration,
                           std::string& glsl, std::string& error) {
    std::vector<bool> inputsRead(16, false);
    std::string body;
    std::stringstream lines(text);
    int number = 0;
    bool versionSeen = false;
    for (std::string raw; std::getline(lines, raw);) {
        ++number;
        // Both // and ; start a comment. Blank and comment lines still count in number, so an
        // error names the line as it stands in the text.
        std::string line = raw.substr(0, raw.find("//"));
        line = Trim(line.substr(0, line.find(';')));
        if (line.empty()) continue;
        std::string why;
        if (!versionSeen) {
            if (line != "vs.1.1" && line != "vs.1.0") {
                error = "line " + std::to_string(number) + ": the text must start with vs.1.1";
                return false;
            }
            versionSeen = true;
            continue;
        }
        if (!TranslateLine(line, body, inputsRead, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (!versionSeen) {
        error = "empty shader";
        return false;
    }
    std::vector<bool> declared(16, false);
    for (const VertexElement& e : declaration) {
        // The range test must come first, since declared has 16 entries. Two elements on one
        // register would declare the same variable twice.
        if (e.reg >= 16 || declared[e.reg]) {
            error = "bad declaration";
            return false;
        }
        declared[e.reg] = true;
    }
    std::string s = "#version 450 core\n";
    for (int i = 0; i < 16; ++i) {
        std::string n = std::to_string(i);
        // A declared input becomes an attribute even when the body does not read it. One that is
        // read but undeclared becomes a constant, as the body would otherwise name an unknown
        // variable; one that is neither gets no line.
        if (declared[size_t(i)]) {
            s += "layout(location = " + n + ") in vec4 v" + n + ";\n";
        } else if (inputsRead[size_t(i)]) {
            s += "const vec4 v" + n + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
        }
    }
    s += "uniform vec4 c[96];\nuniform vec4 uViewport;\nuniform int uProjected;\n"
         "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\nout float vEyeZ;\n";
    for (int i = 0; i < kOutputTexSets; ++i) s += "out vec3 vTex" + std::to_string(i) + ";\n";
    s += "void main() {\n";
    // GLSL leaves uninitialised locals undefined, so each register gets a start value. A shader
    // that writes only oPos ends up with white diffuse, zero specular and a fog factor of 1.
    for (int i = 0; i < 12; ++i) s += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    s += "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n    vec4 oD0 = vec4(1.0);\n"
         "    vec4 oD1 = vec4(0.0);\n    vec4 oFog = vec4(1.0);\n";
    for (int i = 0; i < kOutputTexSets; ++i) {
        s += "    vec4 oT" + std::to_string(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    // The body must stand after the register locals and before the closing lines that copy them to
    // the outputs. The shift there is 0.5 - 1/256 = 0.49609375 pixel to the right and down: with
    // uViewport.z at 1024, x moves by 2 * 0.49609375 / 1024, about 0.00097, after the divide by w.
    // The factor gl_Position.w cancels that divide, so the shift is the same at any depth.
    s += body;
    // Same half-pixel placement as the fixed-function shaders.
    s += "    const float shift = 0.5 - 1.0 / 256.0;\n"
         "    gl_Position = oPos;\n"
         "    gl_Position.xy += vec2(2.0, -2.0) * shift * gl_Position.w / uViewport.zw;\n"
         "    vDiffuse = clamp(oD0, 0.0, 1.0);\n    vSpecular = clamp(oD1, 0.0, 1.0);\n"
         "    vFog = clamp(oFog.x, 0.0, 1.0);\n    vEyeZ = gl_Position.w;\n";
    // A stage with projected coordinates divides by the last one, for each
    // pixel.
    for (int i = 0; i < kOutputTexSets; ++i) {
        std::string n = std::to_string(i);
        // Bit i of uProjected belongs to texture set i. For set 3 the test is uProjected & 8, and
        // vTex3 carries oT3.w as its third component when the bit is set, else 1.0, which leaves a
        // divide without effect.
        s += "    vTex" + n + " = vec3(oT" + n + ".xy, (uProjected & " + std::to_string(1 << i) +
             ") != 0 ? oT" + n + ".w : 1.0);\n";
    }
    s += "}\n";
    glsl = s;
    return true;
}

} // namespace platform::gl
