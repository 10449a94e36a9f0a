// Times one fuzz target's input beside a control input of the same target, in this process: the
// two alternate for the given number of rounds (after one untimed run of each), and the medians of
// wall and processor time are printed with their spread (lowest to highest).
//
// Usage: bench_input_<target> ROUNDS CASE CONTROL
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Sample {
    double wall = 0;
    double cpu = 0;
};

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Sample RunOnce(const std::vector<uint8_t>& bytes)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), CpuSeconds() - cpu};
}

void Print(const char* label, const std::string& file, std::vector<Sample> samples)
{
    const auto summary = [&samples](double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(s.*field * 1000);
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        char text[96];
        std::snprintf(text, sizeof text, "%9.2f ms (%.2f-%.2f)", median, v.front(), v.back());
        return std::string(text);
    };
    std::printf("  %-8s wall %s  cpu %s  %s\n", label, summary(&Sample::wall).c_str(), summary(&Sample::cpu).c_str(), file.c_str());
}

std::vector<uint8_t> Load(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROUNDS CASE CONTROL\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const std::vector<uint8_t> input = Load(argv[2]);
    const std::vector<uint8_t> control = Load(argv[3]);
    RunOnce(input);
    RunOnce(control);
    std::vector<Sample> inputs, controls;
    for (int r = 0; r < rounds; ++r) {
        inputs.push_back(RunOnce(input));
        controls.push_back(RunOnce(control));
    }
    Print("case", argv[2], inputs);
    Print("control", argv[3], controls);
    return 0;
}
