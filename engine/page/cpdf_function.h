// PDF functions: sampled (type 0), exponential (type 2), stitching (type 3) and PostScript
// calculator (type 4). Loading bounds every size taken from the file.
#pragma once

#include <memory>
#include <vector>

class CPDF_Object;

class CPDF_Function {
public:
    enum class Type { Sampled = 0, Exponential = 2, Stitching = 3, PostScript = 4 };

    // Largest number of inputs or outputs we evaluate.
    static constexpr int kMaxComponents = 32;

    virtual ~CPDF_Function() = default;
    // A function dictionary or stream; null when it cannot be used. Stitching functions nest at
    // most a few levels, and a function that refers back to itself is refused.
    static std::unique_ptr<CPDF_Function> Load(const CPDF_Object* obj);
    static std::unique_ptr<CPDF_Function> Load(const CPDF_Object* obj, int depth);

    Type GetType() const { return m_Type; }
    int CountInputs() const { return m_nInputs; }
    int CountOutputs() const { return m_nOutputs; }
    // Clips the inputs to the domain, evaluates and clips the results to the range. `results`
    // must hold CountOutputs() values. False when the function cannot run.
    bool Call(const float* inputs, int nInputs, float* results, int* nResults) const;

protected:
    explicit CPDF_Function(Type type) : m_Type(type) {}
    bool LoadCommon(const CPDF_Object* obj);
    virtual bool LoadSpecific(const CPDF_Object* obj, int depth) = 0;
    virtual bool Evaluate(const float* inputs, float* results) const = 0;

    Type m_Type;
    int m_nInputs = 0;
    int m_nOutputs = 0;
    std::vector<float> m_Domain;  // 2 x inputs
    std::vector<float> m_Range;   // 2 x outputs, may be empty (types 2 and 3)
};

// Evaluates a list of functions (one function with n outputs, or n one-output functions), as
// shadings and tint transforms allow.
class CPDF_FunctionList {
public:
    bool Load(const CPDF_Object* obj);
    bool IsEmpty() const { return m_Functions.empty(); }
    int CountOutputs() const;
    // Returns the number of results written (at most maxResults).
    int Call(const float* inputs, int nInputs, float* results, int maxResults) const;
    const std::vector<std::unique_ptr<CPDF_Function>>& Functions() const { return m_Functions; }

private:
    std::vector<std::unique_ptr<CPDF_Function>> m_Functions;
};
