/*
 * Chooses the level that splits an 8-bit grey image into dark and light. The histogram yields the
 * mean grey on both sides of each possible split; each split is then scored by how closely an
 * image of just those two means follows the original. The best level is raised by 20 and returned.
 */
#include "image/library/ImageLibrary.h"

#include <cmath>

void ImageHistogram(const ImageRecord* grey, double histogram[256])
{
    for (int g = 0; g < 256; ++g) histogram[g] = 0.0;
    // Another depth leaves all shares at zero; ImageAutoThreshold then scores every level 0 and
    // returns 20.
    if (ImageGetBitCount(grey) != 8) return;
    const int width = grey->Width(), height = grey->Height();
    for (int r = 0; r < height; ++r) {
        const BYTE* row = grey->Row(r);
        for (int x = 0; x < width; ++x) histogram[row[x]] += 1.0;
    }
    const double pixels = static_cast<double>(width) * height;
    for (int g = 0; g < 256; ++g) histogram[g] /= pixels;
}

void ImageClassMeans(const double histogram[256], double low[256], double high[256])
{
    double total = 0.0, weighted = 0.0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        weighted += i * histogram[i];
    }
    double sumLow = 0.0, weightedLow = 0.0;
    for (int t = 0; t < 256; ++t) {
        sumLow += histogram[t];
        weightedLow += t * histogram[t];
        // Level t itself belongs to the low class. An empty low class gets mean 0, an empty high
        // one 255.
        low[t] = sumLow == 0.0 ? 0.0 : weightedLow / sumLow;
        const double sumHigh = total - sumLow, weightedHigh = weighted - weightedLow;
        // 255 is tested separately because rounding may leave a tiny remainder in sumHigh.
        high[t] = t == 255 || sumHigh <= 0.0 ? 255.0 : weightedHigh / sumHigh;
    }
}

double ThresholdCorrelation(const double histogram[256], const double low[256], const double high[256], int level)
{
    double m = 0.0, squares = 0.0;
    double countLow = 0.0, countHigh = 0.0, weightedLow = 0.0, weightedHigh = 0.0;
    for (int i = 0; i < 256; ++i) {
        m += i * histogram[i];
        squares += static_cast<double>(i) * i * histogram[i];
        if (i <= level) {
            countLow += histogram[i];
            weightedLow += i * histogram[i];
        } else {
            countHigh += histogram[i];
            weightedHigh += i * histogram[i];
        }
    }
    // Variance of the greys, valid only while the shares add up to 1. With half the pixels at 10
    // and half at 200, level 50 gives v = b = 9025 and a correlation of 1.
    const double v = squares - m * m;
    const double a = low[level] * countLow + high[level] * countHigh;
    const double b = low[level] * low[level] * countLow + high[level] * high[level] * countHigh - a * a;
    const double c = low[level] * weightedLow + high[level] * weightedHigh;
    // A single grey, or all pixels in one class, has no variance to divide by.
    if (b * v <= 0.0) return 0.0;
    return (c - a * m) / std::sqrt(b * v);
}

int ImageAutoThreshold(const ImageRecord* grey)
{
    double histogram[256], low[256], high[256];
    ImageHistogram(grey, histogram);
    ImageClassMeans(histogram, low, high);
    int best = 0;
    double bestRho = ThresholdCorrelation(histogram, low, high, 0);
    for (int t = 1; t < 256; ++t) {
        const double rho = ThresholdCorrelation(histogram, low, high, t);
        // Ties keep the lowest level: greys 10 and 200 score alike from 10 to 199, so 10 wins and
        // 30 is returned.
        if (rho > bestRho) {
            bestRho = rho;
            best = t;
        }
    }
    return best + 20 >= 254 ? 254 : best + 20;
}
