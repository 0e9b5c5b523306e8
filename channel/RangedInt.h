#pragma once

#include <algorithm>

// An integer setting that keeps itself within [Min, Max]: assigning a value
// outside the range stores the nearest bound, as a slider or spin box would.
template <int Min, int Max>
class TRangedInt {
public:
    static constexpr int Minimum = Min;
    static constexpr int Maximum = Max;

    constexpr TRangedInt(int value = Min) : Value_(Clamp(value)) {}
    constexpr TRangedInt& operator=(int value) {
        Value_ = Clamp(value);
        return *this;
    }
    constexpr operator int() const { return Value_; }

    static constexpr int Clamp(int value) { return std::clamp(value, Min, Max); }

private:
    int Value_;
};
