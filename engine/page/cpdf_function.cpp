/*
 * Loads and evaluates PDF functions: sampled tables, exponential curves, stitched functions and
 * PostScript calculator programs. Load picks a subclass by /FunctionType, lets LoadCommon read
 * /Domain and /Range, then LoadSpecific the rest, which relies on the counts set before it. Call
 * clips the inputs, runs the subclass's Evaluate and clips the results. Stitching loads and calls
 * its parts through these same entry points. The calculator is parsed once at load and runs on a
 * fresh stack for each evaluation. A function list feeds the same inputs to its functions and
 * joins their outputs.
 */
#include "engine/page/cpdf_function.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

// Integer operands of the calculator: truncated, with NaN as 0 and magnitudes bounded, so that
// the integer operators never convert an out-of-range value or divide the minimum by -1.
int64_t IntOperand(double v) {
    // This test must come before the clamp: std::min(kLimit, NaN) returns kLimit, so a NaN would
    // otherwise become 2^53.
    if (std::isnan(v))
        return 0;
    // Up to this size a double holds every integer exactly, so the clamp adds no rounding. A value
    // of -7.9 becomes -7.
    constexpr double kLimit = 9007199254740992.0;  // 2^53
    return int64_t(std::trunc(std::max(-kLimit, std::min(kLimit, v))));
}

// Counts and positions (copy, index, roll, bitshift): bounded far beyond any valid stack use.
int SmallIntOperand(double v) {
    // The bounds make the cast to int fit. A huge count stays far above the stack size, so copy,
    // index and roll still refuse it.
    return int(std::max<int64_t>(-1000000, std::min<int64_t>(1000000, IntOperand(v))));
}

// The outermost function has depth 0, so nine levels can load. A stitching function that contains
// itself fails here instead of recursing without end.
constexpr int kMaxDepth = 8;
constexpr size_t kMaxSampleBytes = size_t(64) << 20;
// Evaluate visits 2^m corners for each output, 256 at eight inputs, and its local arrays have this
// size.
constexpr int kMaxSampledInputs = 8;

// Maps x linearly from one interval to another without clipping: 0.25 from 0..1 to 10..30 gives
// 15. An empty source interval gives ymin, which avoids a division by zero.
float Interpolate(float x, float xmin, float xmax, float ymin, float ymax) {
    if (xmax == xmin)
        return ymin;
    return ymin + (x - xmin) * (ymax - ymin) / (xmax - xmin);
}

// False means that the array is missing; an empty one gives true and no values. The output is
// cleared either way, so callers still have to check its size.
bool ReadFloats(const CPDF_Array* array, std::vector<float>& out) {
    out.clear();
    if (!array)
        return false;
    for (int i = 0; i < array->GetCount(); ++i)
        out.push_back(array->GetNumberAt(i));
    return true;
}

// ---- Type 0 ------------------------------------------------------------------------------

class SampledFunction final : public CPDF_Function {
public:
    SampledFunction() : CPDF_Function(Type::Sampled) {}

protected:
    // Needs a stream, a /Range, which sets the number of outputs, and a /Size entry for each
    // input. Sizes, bit depths or tables outside the limits fail the load, while a missing or
    // short /Encode or /Decode is replaced by its default.
    bool LoadSpecific(const CPDF_Object* obj, int) override {
        const CPDF_Stream* stream = obj->AsStream();
        if (!stream || m_Range.empty() || m_nInputs > kMaxSampledInputs)
            return false;
        const CPDF_Dictionary* dict = stream->GetDict();
        const CPDF_Array* size = dict->GetArrayBy("Size");
        if (!size || size->GetCount() < m_nInputs)
            return false;
        m_Bits = dict->GetIntegerBy("BitsPerSample");
        static const int kAllowed[] = {1, 2, 4, 8, 12, 16, 24, 32};
        if (std::find(std::begin(kAllowed), std::end(kAllowed), m_Bits) == std::end(kAllowed))
            return false;
        uint64_t total = m_nOutputs;
        for (int i = 0; i < m_nInputs; ++i) {
            int s = size->GetIntegerAt(i);
            if (s <= 0 || s > (1 << 20))
                return false;
            m_Size.push_back(s);
            total *= uint64_t(s);
            // Testing after each factor keeps the product from overflowing: at one bit per sample
            // the total stays near 2^29, and the next factor is at most 2^20.
            if (total * m_Bits / 8 > kMaxSampleBytes)
                return false;
        }
        m_Encode.clear();
        // The default spreads the domain over the whole grid, so a size of 5 encodes to 0..4.
        if (!ReadFloats(dict->GetArrayBy("Encode"), m_Encode) || int(m_Encode.size()) < 2 * m_nInputs) {
            m_Encode.clear();
            for (int i = 0; i < m_nInputs; ++i) {
                m_Encode.push_back(0);
                m_Encode.push_back(float(m_Size[i] - 1));
            }
        }
        // The default is the range itself, which holds a pair for each output because the output
        // count was derived from it.
        if (!ReadFloats(dict->GetArrayBy("Decode"), m_Decode) || int(m_Decode.size()) < 2 * m_nOutputs)
            m_Decode.assign(m_Range.begin(), m_Range.begin() + 2 * m_nOutputs);
        CPDF_StreamAcc acc;
        acc.LoadAllData(stream, false, kMaxSampleBytes);
        m_Samples = acc.DetachData();
        m_TotalSamples = total;
        // Short sample data is padded with zeros rather than refused.
        uint64_t needBytes = (total * m_Bits + 7) / 8;
        // Sample reads by computed index, so the buffer has to cover the whole grid. Three samples
        // of 12 bits need (36 + 7) / 8 = 5 bytes.
        if (m_Samples.size() < needBytes)
            m_Samples.resize(needBytes, 0);
        return true;
    }

    // Reads one value from samples packed without gaps, high bits first. With 4 bits, index 3
    // starts at bit 12, which is byte 1, and a shift of 8 - 4 - 4 = 0 takes the low half. The
    // index must lie inside the grid.
    uint32_t Sample(uint64_t index) const {
        uint64_t bit = index * m_Bits;
        uint64_t byte = bit / 8;
        if (m_Bits >= 8) {
            uint32_t v = 0;
            for (int i = 0; i < m_Bits / 8; ++i)
                v = (v << 8) | m_Samples[byte + i];
            // Two bytes are joined and the mask cuts out the value. Index 0 uses shift 4; index 1
            // starts at bit 12, in the middle of byte 1, and uses shift 0.
            if (m_Bits == 12) {  // 12 bits straddle bytes
                uint32_t two = (uint32_t(m_Samples[byte]) << 8) |
                               (byte + 1 < m_Samples.size() ? m_Samples[byte + 1] : 0);
                int shift = 4 - int(bit % 8);
                return (two >> shift) & 0xFFF;
            }
            return v;
        }
        int shift = 8 - int(bit % 8) - m_Bits;
        return (m_Samples[byte] >> shift) & ((1u << m_Bits) - 1);
    }

    // Turns each input into a grid position, blends the samples around it and maps the blend to
    // /Decode. With one input, size 2, 8-bit samples 0 and 255 and default encoding over 0..1,
    // input 0.25 blends to 63.75, which a decode of 0..1 turns into 0.25.
    bool Evaluate(const float* inputs, float* results) const override {
        const int m = m_nInputs;
        float e[kMaxSampledInputs];
        int lo[kMaxSampledInputs];
        float frac[kMaxSampledInputs];
        for (int i = 0; i < m; ++i) {
            e[i] = Interpolate(inputs[i], m_Domain[2 * i], m_Domain[2 * i + 1], m_Encode[2 * i],
                               m_Encode[2 * i + 1]);
            // /Encode may point beyond the grid, so the position is held between the first and
            // last sample.
            e[i] = std::min(std::max(e[i], 0.0f), float(m_Size[i] - 1));
            lo[i] = std::min(int(std::floor(e[i])), m_Size[i] - 1);
            frac[i] = e[i] - lo[i];
        }
        double maxValue = std::pow(2.0, m_Bits) - 1;
        for (int o = 0; o < m_nOutputs; ++o) {
            double acc = 0;
            // Multilinear interpolation over the 2^m corners around the point.
            for (int corner = 0; corner < (1 << m); ++corner) {
                double weight = 1;
                uint64_t index = 0, stride = 1;
                for (int i = 0; i < m; ++i) {
                    // Bit i of the corner number chooses the lower or upper neighbour on axis i.
                    // The weight is the product of the fractions, so the weights of all corners
                    // add up to 1.
                    int step = (corner >> i) & 1;
                    int pos = lo[i] + step;
                    // On the last grid point the upper neighbour does not exist. Its fraction is 0
                    // there, so the clamp does not alter the result.
                    if (pos >= m_Size[i])
                        pos = m_Size[i] - 1;
                    weight *= step ? frac[i] : 1 - frac[i];
                    // The first input varies fastest: with sizes 4 and 3, position (1, 2) has
                    // index 1 + 2 * 4 = 9. The outputs of one grid point lie side by side, hence
                    // the later multiplication by m_nOutputs.
                    index += uint64_t(pos) * stride;
                    stride *= uint64_t(m_Size[i]);
                }
                if (weight == 0)
                    continue;
                acc += weight * Sample(index * m_nOutputs + o);
            }
            results[o] = Interpolate(float(acc), 0, float(maxValue), m_Decode[2 * o], m_Decode[2 * o + 1]);
        }
        return true;
    }

private:
    int m_Bits = 8;
    std::vector<int> m_Size;
    std::vector<float> m_Encode;
    std::vector<float> m_Decode;
    std::vector<uint8_t> m_Samples;
    uint64_t m_TotalSamples = 0;
};

// ---- Type 2 ------------------------------------------------------------------------------

class ExponentialFunction final : public CPDF_Function {
public:
    ExponentialFunction() : CPDF_Function(Type::Exponential) {}

protected:
    // The longer of /C0 and /C1 sets the number of outputs, whatever /Range says. Missing entries
    // are filled with 0 in C0 and 1 in C1.
    bool LoadSpecific(const CPDF_Object* obj, int) override {
        const CPDF_Dictionary* dict = obj->GetDict();
        if (m_nInputs != 1)
            return false;
        if (!ReadFloats(dict->GetArrayBy("C0"), m_C0))
            m_C0 = {0};
        if (!ReadFloats(dict->GetArrayBy("C1"), m_C1))
            m_C1 = {1};
        size_t n = std::max(m_C0.size(), m_C1.size());
        if (n == 0 || n > size_t(kMaxComponents))
            return false;
        m_C0.resize(n, 0);
        m_C1.resize(n, 1);
        m_N = dict->GetNumberBy("N");
        m_nOutputs = static_cast<int>(n);
        // A range too short for the outputs is dropped, and the results then go unclipped.
        if (!m_Range.empty() && int(m_Range.size()) < 2 * m_nOutputs)
            m_Range.clear();
        return true;
    }
    // Blends from C0 to C1 by x to the power N. With C0 0.2, C1 1, N 2 and x 0.5 the result is 0.2
    // + 0.25 * 0.8 = 0.4.
    bool Evaluate(const float* inputs, float* results) const override {
        double x = inputs[0];
        // Zero to a negative power would be infinite and is taken as 1. Other powers that are not
        // finite, such as a negative x with a fractional N, count as 0 and so give C0.
        double p = (x == 0 && m_N <= 0) ? 1 : std::pow(x, double(m_N));
        if (!std::isfinite(p))
            p = 0;
        for (int i = 0; i < m_nOutputs; ++i)
            results[i] = float(m_C0[i] + p * (m_C1[i] - m_C0[i]));
        return true;
    }

private:
    std::vector<float> m_C0, m_C1;
    float m_N = 1;
};

// ---- Type 3 ------------------------------------------------------------------------------

class StitchingFunction final : public CPDF_Function {
public:
    StitchingFunction() : CPDF_Function(Type::Stitching) {}

protected:
    // Each part must take one input, and all must agree on the number of outputs, which the first
    // one sets. For n parts there must be exactly n - 1 bounds and at least 2n encode values,
    // because Evaluate indexes both without further checks.
    bool LoadSpecific(const CPDF_Object* obj, int depth) override {
        const CPDF_Dictionary* dict = obj->GetDict();
        if (m_nInputs != 1)
            return false;
        const CPDF_Array* functions = dict->GetArrayBy("Functions");
        if (!functions || functions->GetCount() == 0 || functions->GetCount() > 1024)
            return false;
        for (int i = 0; i < functions->GetCount(); ++i) {
            // The increased depth is what ends a chain of nested or circular references.
            auto f = CPDF_Function::Load(functions->GetDirectObjectAt(i), depth + 1);
            if (!f || f->CountInputs() != 1)
                return false;
            if (i == 0)
                m_nOutputs = f->CountOutputs();
            else if (f->CountOutputs() != m_nOutputs)
                return false;
            m_Subs.push_back(std::move(f));
        }
        // A missing array reads as empty, which fits a single part without bounds; with more parts
        // the size test fails the load.
        ReadFloats(dict->GetArrayBy("Bounds"), m_Bounds);
        if (m_Bounds.size() + 1 != m_Subs.size())
            return false;
        ReadFloats(dict->GetArrayBy("Encode"), m_Encode);
        if (m_Encode.size() < 2 * m_Subs.size())
            return false;
        if (!m_Range.empty() && int(m_Range.size()) < 2 * m_nOutputs)
            m_Range.clear();
        return true;
    }
    // Finds the part whose interval holds x, maps x to that part's encode pair and calls it. With
    // domain 0..1, one bound at 0.5 and a second pair of 0 and 1, x 0.75 goes to part 1 with t =
    // 0.5.
    bool Evaluate(const float* inputs, float* results) const override {
        float x = inputs[0];
        size_t k = 0;
        // A value equal to a bound belongs to the part above it.
        while (k < m_Bounds.size() && x >= m_Bounds[k])
            ++k;
        float low = k == 0 ? m_Domain[0] : m_Bounds[k - 1];
        float high = k == m_Bounds.size() ? m_Domain[1] : m_Bounds[k];
        float t = Interpolate(x, low, high, m_Encode[2 * k], m_Encode[2 * k + 1]);
        int n = 0;
        return m_Subs[k]->Call(&t, 1, results, &n);
    }

private:
    std::vector<std::unique_ptr<CPDF_Function>> m_Subs;
    std::vector<float> m_Bounds;
    std::vector<float> m_Encode;
};

// ---- Type 4 ------------------------------------------------------------------------------

enum class PSOp : uint8_t {
    Push,
    If,
    IfElse,
    Abs,
    Add,
    Atan,
    Ceiling,
    Cos,
    Cvi,
    Cvr,
    Div,
    Exp,
    Floor,
    Idiv,
    Ln,
    Log,
    Mod,
    Mul,
    Neg,
    Round,
    Sin,
    Sqrt,
    Sub,
    Truncate,
    And,
    Bitshift,
    Eq,
    False,
    Ge,
    Gt,
    Le,
    Lt,
    Ne,
    Not,
    Or,
    True,
    Xor,
    Copy,
    Dup,
    Exch,
    Index,
    Pop,
    Roll
};

// One step of a calculator program. Procedures are referred to by index, since pointers into procs
// would not survive its growth during parsing.
struct PSInstr {
    PSOp op;
    double value = 0;
    int body = -1;      // If/IfElse: index of the first procedure
    int elseBody = -1;  // IfElse: index of the second procedure
};

struct PSProgram {
    std::vector<std::vector<PSInstr>> procs;  // procs[0] is the main procedure
};

struct OpName {
    const char* name;
    PSOp op;
};

// The words if and ifelse are absent because the parser binds them to the procedures before them.
// A word found neither here nor there has to be a number.
const OpName kOps[] = {
    {"abs", PSOp::Abs},
    {"add", PSOp::Add},
    {"atan", PSOp::Atan},
    {"ceiling", PSOp::Ceiling},
    {"cos", PSOp::Cos},
    {"cvi", PSOp::Cvi},
    {"cvr", PSOp::Cvr},
    {"div", PSOp::Div},
    {"exp", PSOp::Exp},
    {"floor", PSOp::Floor},
    {"idiv", PSOp::Idiv},
    {"ln", PSOp::Ln},
    {"log", PSOp::Log},
    {"mod", PSOp::Mod},
    {"mul", PSOp::Mul},
    {"neg", PSOp::Neg},
    {"round", PSOp::Round},
    {"sin", PSOp::Sin},
    {"sqrt", PSOp::Sqrt},
    {"sub", PSOp::Sub},
    {"truncate", PSOp::Truncate},
    {"and", PSOp::And},
    {"bitshift", PSOp::Bitshift},
    {"eq", PSOp::Eq},
    {"false", PSOp::False},
    {"ge", PSOp::Ge},
    {"gt", PSOp::Gt},
    {"le", PSOp::Le},
    {"lt", PSOp::Lt},
    {"ne", PSOp::Ne},
    {"not", PSOp::Not},
    {"or", PSOp::Or},
    {"true", PSOp::True},
    {"xor", PSOp::Xor},
    {"copy", PSOp::Copy},
    {"dup", PSOp::Dup},
    {"exch", PSOp::Exch},
    {"index", PSOp::Index},
    {"pop", PSOp::Pop},
    {"roll", PSOp::Roll},
};

// Recursive parser from program text to PSProgram. Nested calls share m_Pos, which only moves
// forward. A failure leaves the program partly filled, so the function that owns it must be
// discarded.
class PSParser {
public:
    PSParser(const uint8_t* data, size_t size, PSProgram& program)
        : m_Data(data), m_Size(size), m_Prog(program) {}

    // The text has to begin with a brace, and nothing after the matching closing brace is read.
    // Starting from an empty program, the outer procedure gets index 0, where evaluation begins.
    bool Parse() {
        SkipSpace();
        if (m_Pos >= m_Size || m_Data[m_Pos] != '{')
            return false;
        ++m_Pos;
        return ParseProc(0) >= 0;
    }

private:
    static constexpr int kMaxProcs = 10000;
    static constexpr int kMaxNesting = 64;

    // Comments run from a percent sign to the end of the line; control bytes, zero included, count
    // as space.
    void SkipSpace() {
        while (m_Pos < m_Size) {
            uint8_t c = m_Data[m_Pos];
            if (c == '%') {
                while (m_Pos < m_Size && m_Data[m_Pos] != '\n' && m_Data[m_Pos] != '\r')
                    ++m_Pos;
            } else if (c <= ' ') {
                ++m_Pos;
            } else {
                break;
            }
        }
    }

    // Parses a procedure body after its '{'; returns its index or -1.
    int ParseProc(int nesting) {
        // Bounds the recursion of this parser and the number of procedures a program can create.
        if (nesting > kMaxNesting || int(m_Prog.procs.size()) >= kMaxProcs)
            return -1;
        // The index is kept instead of a reference, because a nested call may grow procs and move
        // its elements.
        int index = static_cast<int>(m_Prog.procs.size());
        m_Prog.procs.emplace_back();
        // Procedures read but not yet claimed by if or ifelse. For the text {A} {B} ifelse in the
        // main procedure, this holds 1 and 2, so A becomes the body and B the else body.
        std::vector<int> pendingProcs;
        while (true) {
            SkipSpace();
            if (m_Pos >= m_Size)
                return -1;
            uint8_t c = m_Data[m_Pos];
            if (c == '}') {
                ++m_Pos;
                return index;
            }
            if (c == '{') {
                ++m_Pos;
                int sub = ParseProc(nesting + 1);
                if (sub < 0)
                    return -1;
                pendingProcs.push_back(sub);
                continue;
            }
            size_t start = m_Pos;
            // Braces and comments end a word without a space before them, so dup{ splits into the
            // operator and a new procedure.
            while (m_Pos < m_Size && m_Data[m_Pos] > ' ' && m_Data[m_Pos] != '{' && m_Data[m_Pos] != '}' &&
                   m_Data[m_Pos] != '%')
                ++m_Pos;
            std::string word(reinterpret_cast<const char*>(m_Data + start), m_Pos - start);
            if (word.empty()) {
                ++m_Pos;
                continue;
            }
            PSInstr instr;
            if (word == "if") {
                if (pendingProcs.size() < 1)
                    return -1;
                instr.op = PSOp::If;
                instr.body = pendingProcs.back();
                pendingProcs.clear();
            } else if (word == "ifelse") {
                if (pendingProcs.size() < 2)
                    return -1;
                instr.op = PSOp::IfElse;
                instr.body = pendingProcs[pendingProcs.size() - 2];
                instr.elseBody = pendingProcs.back();
                pendingProcs.clear();
            } else {
                bool found = false;
                for (const OpName& o : kOps) {
                    if (word == o.name) {
                        instr.op = o.op;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    char* end = nullptr;
                    double v = strtod(word.c_str(), &end);
                    // The number must use up the whole word, so 12x fails the load.
                    if (!end || *end != 0)
                        return -1;
                    instr.op = PSOp::Push;
                    instr.value = v;
                }
            }
            m_Prog.procs[index].push_back(instr);
        }
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
    PSProgram& m_Prog;
};

// Stack machine for a single evaluation. Doubles stand for integers, reals and booleans alike,
// with true as 1 and false as 0. Underflow, overflow or an exceeded limit returns false, which
// passes up through every nested Run.
class PSEngine {
public:
    static constexpr int kStackSize = 100;
    static constexpr int kMaxSteps = 100000;

    explicit PSEngine(const PSProgram& prog) : m_Prog(prog) {}
    bool Push(double v) {
        if (m_Top >= kStackSize)
            return false;
        m_Stack[m_Top++] = v;
        return true;
    }
    bool Pop(double& v) {
        if (m_Top <= 0)
            return false;
        v = m_Stack[--m_Top];
        return true;
    }
    int Depth() const { return m_Top; }
    bool Run(int proc, int nesting = 0) {
        if (nesting > 64 || proc < 0 || proc >= int(m_Prog.procs.size()))
            return false;
        for (const PSInstr& in : m_Prog.procs[proc]) {
            // The counter is not reset for nested procedures, so the limit covers the whole
            // evaluation.
            if (++m_Steps > kMaxSteps)
                return false;
            if (!Step(in, nesting))
                return false;
        }
        return true;
    }

private:
    // Works in three stages: operators that handle the stack themselves, then those with one
    // operand, then those with two. An operator not matched in one switch falls through to the
    // next, so a new one must be listed in the stage that pops its operands.
    bool Step(const PSInstr& in, int nesting) {
        double a, b;
        switch (in.op) {
            case PSOp::Push:
                return Push(in.value);
            case PSOp::If:
                if (!Pop(a))
                    return false;
                return a != 0 ? Run(in.body, nesting + 1) : true;
            case PSOp::IfElse:
                if (!Pop(a))
                    return false;
                return Run(a != 0 ? in.body : in.elseBody, nesting + 1);
            case PSOp::True:
                return Push(1);
            case PSOp::False:
                return Push(0);
            case PSOp::Dup:
                if (!Pop(a))
                    return false;
                return Push(a) && Push(a);
            case PSOp::Pop:
                return Pop(a);
            case PSOp::Exch:
                // Operands come off in reverse order: b was on top, a below it.
                if (!Pop(b) || !Pop(a))
                    return false;
                return Push(b) && Push(a);
            case PSOp::Copy: {
                if (!Pop(a))
                    return false;
                int n = SmallIntOperand(a);
                if (n < 0 || n > m_Top || m_Top + n > kStackSize)
                    return false;
                // Copies the top n values in their order: 1 2 with n = 2 becomes 1 2 1 2. The
                // count itself was popped before the depth is checked.
                for (int i = 0; i < n; ++i)
                    m_Stack[m_Top + i] = m_Stack[m_Top - n + i];
                m_Top += n;
                return true;
            }
            case PSOp::Index: {
                if (!Pop(a))
                    return false;
                int n = SmallIntOperand(a);
                if (n < 0 || n >= m_Top)
                    return false;
                // Position 0 is the top value, so index 0 acts like dup.
                return Push(m_Stack[m_Top - 1 - n]);
            }
            case PSOp::Roll: {
                if (!Pop(b) || !Pop(a))
                    return false;
                int n = SmallIntOperand(a);
                int j = SmallIntOperand(b);
                if (n < 0 || n > m_Top)
                    return false;
                // Returns before the remainder below, which would divide by zero.
                if (n == 0)
                    return true;
                j %= n;
                if (j < 0)
                    j += n;
                // A positive j moves values towards the top and wraps them round: a b c with n = 3
                // and j = 1 becomes c a b. A j of -1 was turned into 2 above and gives b c a.
                std::rotate(m_Stack + m_Top - n, m_Stack + m_Top - j, m_Stack + m_Top);
                return true;
            }
            default:
                break;
        }
        // One-operand operators.
        switch (in.op) {
            case PSOp::Abs:
            case PSOp::Ceiling:
            case PSOp::Cos:
            case PSOp::Cvi:
            case PSOp::Cvr:
            case PSOp::Floor:
            case PSOp::Ln:
            case PSOp::Log:
            case PSOp::Neg:
            case PSOp::Round:
            case PSOp::Sin:
            case PSOp::Sqrt:
            case PSOp::Truncate:
            case PSOp::Not: {
                if (!Pop(a))
                    return false;
                double r = 0;
                switch (in.op) {
                    case PSOp::Abs:
                        r = std::fabs(a);
                        break;
                    case PSOp::Ceiling:
                        r = std::ceil(a);
                        break;
                    case PSOp::Cos:
                        // Angles are in degrees on the stack, so 60 gives 0.5.
                        r = std::cos(a * M_PI / 180);
                        break;
                    case PSOp::Cvi:
                        r = std::trunc(a);
                        break;
                    case PSOp::Cvr:
                        r = a;
                        break;
                    case PSOp::Floor:
                        r = std::floor(a);
                        break;
                    case PSOp::Ln:
                        // Logarithms of zero or negative numbers, like the square root of a
                        // negative one, yield 0 and let the program go on.
                        r = a > 0 ? std::log(a) : 0;
                        break;
                    case PSOp::Log:
                        r = a > 0 ? std::log10(a) : 0;
                        break;
                    case PSOp::Neg:
                        r = -a;
                        break;
                    case PSOp::Round:
                        // Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
                        r = std::floor(a + 0.5);
                        break;
                    case PSOp::Sin:
                        r = std::sin(a * M_PI / 180);
                        break;
                    case PSOp::Sqrt:
                        r = a >= 0 ? std::sqrt(a) : 0;
                        break;
                    case PSOp::Truncate:
                        r = std::trunc(a);
                        break;
                    case PSOp::Not:
                        // Values carry no type, so 0 and 1 are treated as booleans and swapped,
                        // while other values are inverted bit by bit: 5 becomes -6.
                        r = (a == 0 || a == 1) ? (a == 0 ? 1 : 0) : double(~IntOperand(a));
                        break;
                    default:
                        break;
                }
                return Push(r);
            }
            default:
                break;
        }
        // The first value popped is the right operand, so 7 2 sub gives 5.
        if (!Pop(b) || !Pop(a))
            return false;
        double r = 0;
        switch (in.op) {
            case PSOp::Add:
                r = a + b;
                break;
            case PSOp::Sub:
                r = a - b;
                break;
            case PSOp::Mul:
                r = a * b;
                break;
            case PSOp::Div:
                r = b != 0 ? a / b : 0;
                break;
            case PSOp::Idiv:
                // The divisor is tested after truncation, since 0.5 becomes 0 as an integer. The
                // quotient is cut towards zero: -7 2 idiv gives -3.
                r = IntOperand(b) != 0 ? double(IntOperand(a) / IntOperand(b)) : 0;
                break;
            case PSOp::Mod:
                r = IntOperand(b) != 0 ? double(IntOperand(a) % IntOperand(b)) : 0;
                break;
            case PSOp::Atan: {
                // The result is an angle from 0 up to 360 degrees: -1 0 atan gives -90 at first,
                // then 270.
                r = std::atan2(a, b) * 180 / M_PI;
                if (r < 0)
                    r += 360;
                break;
            }
            case PSOp::Exp:
                r = std::pow(a, b);
                break;
            case PSOp::And:
                r = double(IntOperand(a) & IntOperand(b));
                break;
            case PSOp::Or:
                r = double(IntOperand(a) | IntOperand(b));
                break;
            case PSOp::Xor:
                r = double(IntOperand(a) ^ IntOperand(b));
                break;
            case PSOp::Bitshift: {
                int64_t v = IntOperand(a);
                int s = SmallIntOperand(b);
                // Shifts of 64 or more are undefined in C++, so they give 0 here. A positive count
                // shifts left, through an unsigned type, and a negative one right: 7 3 gives 56,
                // 142 -3 gives 17.
                if (s > 63 || s < -63)
                    r = 0;
                else
                    r = double(s >= 0 ? int64_t(uint64_t(v) << s) : (v >> -s));
                break;
            }
            case PSOp::Eq:
                r = a == b;
                break;
            case PSOp::Ne:
                r = a != b;
                break;
            case PSOp::Ge:
                r = a >= b;
                break;
            case PSOp::Gt:
                r = a > b;
                break;
            case PSOp::Le:
                r = a <= b;
                break;
            case PSOp::Lt:
                r = a < b;
                break;
            default:
                return false;
        }
        // Overflow and undefined powers, such as -1 0.5 exp, become 0 so that they do not spread
        // through later steps.
        if (!std::isfinite(r))
            r = 0;
        return Push(r);
    }

    const PSProgram& m_Prog;
    double m_Stack[kStackSize];
    int m_Top = 0;
    int m_Steps = 0;
};

class PostScriptFunction final : public CPDF_Function {
public:
    PostScriptFunction() : CPDF_Function(Type::PostScript) {}

protected:
    // The range is required because the program text does not say how many results it leaves.
    // Parsing stores its steps in m_Program, so the decoded text may go when this method ends.
    bool LoadSpecific(const CPDF_Object* obj, int) override {
        const CPDF_Stream* stream = obj->AsStream();
        if (!stream || m_Range.empty())
            return false;
        CPDF_StreamAcc acc;
        acc.LoadAllData(stream, false, size_t(4) << 20);
        PSParser parser(acc.GetData(), acc.GetSize(), m_Program);
        return parser.Parse();
    }
    // Pushes the inputs in order, so the last one is on top, runs procedure 0 and takes the
    // results from the top of the stack.
    bool Evaluate(const float* inputs, float* results) const override {
        PSEngine engine(m_Program);
        for (int i = 0; i < m_nInputs; ++i)
            if (!engine.Push(inputs[i]))
                return false;
        if (!engine.Run(0))
            return false;
        // Too few values fail the evaluation; extra ones below the results are ignored.
        if (engine.Depth() < m_nOutputs)
            return false;
        // The last output is on top, so the results are filled from the end.
        for (int i = m_nOutputs - 1; i >= 0; --i) {
            double v = 0;
            engine.Pop(v);
            results[i] = float(v);
        }
        return true;
    }

private:
    PSProgram m_Program;
};

}  // namespace

// Reads what all types share. /Domain is required and gives one input per pair of values. /Range
// may be missing, which leaves 0 outputs: sampled and calculator functions then refuse to load,
// while the other two types set the count themselves.
bool CPDF_Function::LoadCommon(const CPDF_Object* obj) {
    const CPDF_Dictionary* dict = obj->GetDict();
    ReadFloats(dict->GetArrayBy("Domain"), m_Domain);
    if (m_Domain.size() < 2)
        return false;
    m_nInputs = static_cast<int>(m_Domain.size() / 2);
    if (m_nInputs > kMaxComponents)
        return false;
    ReadFloats(dict->GetArrayBy("Range"), m_Range);
    m_nOutputs = static_cast<int>(m_Range.size() / 2);
    if (m_nOutputs > kMaxComponents)
        return false;
    return true;
}

std::unique_ptr<CPDF_Function> CPDF_Function::Load(const CPDF_Object* obj) {
    return Load(obj, 0);
}

// Gives a fully loaded function or null, never a half-loaded one. The depth is 0 for a direct load
// and grows by one for each level of stitching.
std::unique_ptr<CPDF_Function> CPDF_Function::Load(const CPDF_Object* obj, int depth) {
    if (!obj || depth > kMaxDepth)
        return nullptr;
    obj = obj->GetDirect();
    if (!obj)
        return nullptr;
    const CPDF_Dictionary* dict = obj->GetDict();
    if (!dict)
        return nullptr;
    std::unique_ptr<CPDF_Function> f;
    // The fallback of -1 keeps a missing type from being taken for type 0.
    switch (dict->GetIntegerBy("FunctionType", -1)) {
        case 0:
            f = std::make_unique<SampledFunction>();
            break;
        case 2:
            f = std::make_unique<ExponentialFunction>();
            break;
        case 3:
            f = std::make_unique<StitchingFunction>();
            break;
        case 4:
            f = std::make_unique<PostScriptFunction>();
            break;
        default:
            return nullptr;
    }
    // The order matters: LoadSpecific uses the domain, the range and the counts that LoadCommon
    // fills in.
    if (!f->LoadCommon(obj) || !f->LoadSpecific(obj, depth))
        return nullptr;
    // Checked again because LoadSpecific may have set the count; callers size their buffers by
    // this limit.
    if (f->m_nOutputs <= 0 || f->m_nOutputs > kMaxComponents)
        return nullptr;
    return f;
}

// The results buffer needs room for every output of the function, as no size is passed. Surplus
// inputs are ignored, too few fail the call, and on failure the reported count stays 0.
bool CPDF_Function::Call(const float* inputs, int nInputs, float* results, int* nResults) const {
    if (nResults)
        *nResults = 0;
    if (nInputs < m_nInputs)
        return false;
    float clipped[kMaxComponents];
    for (int i = 0; i < m_nInputs; ++i) {
        float lo = m_Domain[2 * i], hi = m_Domain[2 * i + 1];
        float v = inputs[i];
        // A NaN would pass through the clamp below, so it is replaced by the lower bound first.
        if (std::isnan(v))
            v = lo;
        // A reversed domain pair cannot clip anything, so the value is passed on as it is.
        clipped[i] = lo <= hi ? std::min(std::max(v, lo), hi) : v;
    }
    if (!Evaluate(clipped, results))
        return false;
    // Without a usable range the results are left as Evaluate wrote them.
    if (int(m_Range.size()) >= 2 * m_nOutputs) {
        for (int i = 0; i < m_nOutputs; ++i) {
            float lo = m_Range[2 * i], hi = m_Range[2 * i + 1];
            if (lo <= hi)
                results[i] = std::min(std::max(results[i], lo), hi);
        }
    }
    if (nResults)
        *nResults = m_nOutputs;
    return true;
}

// Accepts a single function or an array of them and replaces what was loaded before. If one array
// entry fails, the whole list is emptied, so outputs cannot shift to the wrong component. An empty
// array counts as failure.
bool CPDF_FunctionList::Load(const CPDF_Object* obj) {
    m_Functions.clear();
    if (!obj)
        return false;
    obj = obj->GetDirect();
    if (!obj)
        return false;
    if (const CPDF_Array* array = obj->AsArray()) {
        if (array->GetCount() > CPDF_Function::kMaxComponents)
            return false;
        for (int i = 0; i < array->GetCount(); ++i) {
            auto f = CPDF_Function::Load(array->GetDirectObjectAt(i));
            if (!f) {
                m_Functions.clear();
                return false;
            }
            m_Functions.push_back(std::move(f));
        }
        return !m_Functions.empty();
    }
    auto f = CPDF_Function::Load(obj);
    if (!f)
        return false;
    m_Functions.push_back(std::move(f));
    return true;
}

// The sum can exceed kMaxComponents, because that limit applies to each function and not to the
// list.
int CPDF_FunctionList::CountOutputs() const {
    int n = 0;
    for (const auto& f : m_Functions)
        n += f->CountOutputs();
    return n;
}

// Appends the outputs of each function in list order and returns how many were written. Outputs
// beyond maxResults are dropped.
int CPDF_FunctionList::Call(const float* inputs, int nInputs, float* results, int maxResults) const {
    int written = 0;
    float tmp[CPDF_Function::kMaxComponents];
    for (const auto& f : m_Functions) {
        int n = 0;
        // A failing function ends the call, so a count below the expected one tells the caller
        // that the remaining results were not set.
        if (!f->Call(inputs, nInputs, tmp, &n))
            return written;
        for (int i = 0; i < n && written < maxResults; ++i)
            results[written++] = tmp[i];
    }
    return written;
}
