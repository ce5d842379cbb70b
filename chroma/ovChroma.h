/* ovChroma: colour conversions (spectra, XYZ, CIELAB, LCh) under illuminant
 * D65 and the 10-degree observer, and calibrated screen colours from a
 * monitor model kept in the registry.
 *
 * Flat C functions; every record and buffer belongs to the caller. Output
 * and input records are separate. Screen colours are 32-bit values with red
 * in the low byte, then green, then blue (the COLORREF layout). */
#ifndef OVCHROMA_H
#define OVCHROMA_H

#include <stdint.h>

#if defined(OVCHROMA_BUILD)
#define OVCHROMA_API __attribute__((visibility("default")))
#else
#define OVCHROMA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* L*, a*, b*; the same layout carries L, C, h (degrees) and X, Y, Z (white Y = 100). */
typedef struct LabValue {
    double L;
    double a;
    double b;
} LabValue;

/* Chromaticities of the red, green and blue phosphors and of the white point. */
typedef struct MonitorProfile {
    double xr, yr;
    double xg, yg;
    double xb, yb;
    double xw, yw;
} MonitorProfile;

/* Display gamma of the red, green and blue channels. */
typedef struct GammaValues {
    double r;
    double g;
    double b;
} GammaValues;

#ifndef OV_SPECTRE_DEFINED
#define OV_SPECTRE_DEFINED
/* A reflectance spectre in one heap block: total size in bytes, first and
 * last wavelength and step in nm, then one double per wavelength
 * (reflectance in percent) from byte 16. A caller fills first, last, step
 * and the (last - first) / step + 1 values; size may be 0 ("not given"),
 * otherwise it must cover the values or the spectre is refused. */
typedef struct SPECTRE {
    int32_t size;
    int32_t first;
    int32_t last;
    int32_t step;
    double value[1];
} SPECTRE;
#endif

/* A spectrum whose values lie elsewhere (ovSpectrumToLab). */
typedef struct SpectrumRef {
    int32_t first;
    int32_t last;
    int32_t step;
    const double* values;
} SpectrumRef;

/* Flags of ovShowGammaDlg. */
#define OV_GAMMADLG_READ 1       /* read the registry into the records first */
#define OV_GAMMADLG_WRITE 2      /* write the records to the registry on OK */
#define OV_GAMMADLG_TESTCOLORS 4 /* draw the eighteen test colours */
#define OV_GAMMADLG_PHOSPHORS 8  /* show the phosphor list */

/* Phosphor sets and white points that ovSetMonitor takes (0 to 8; -1 keeps). */
#define OV_PHOSPHOR_SETS 9
#define OV_WHITE_POINTS 9

/* Colour spaces. A null record makes the call do nothing (or answer 0). */
OVCHROMA_API void ovLabToLCH(LabValue* lch, const LabValue* lab);
OVCHROMA_API void ovLCHToLab(LabValue* lab, const LabValue* lch);
OVCHROMA_API int ovIsLabEqual(const LabValue* a, const LabValue* b);
OVCHROMA_API int ovIsLchEqual(const LabValue* a, const LabValue* b);
OVCHROMA_API void ovXYZToLab(LabValue* lab, const LabValue* xyz);
OVCHROMA_API void ovLabToXYZ(LabValue* xyz, const LabValue* lab);

/* Spectra. 1 computed, 0 when nothing could be (no wavelength within 380 to
 * 780 nm, a step of 0 or less, a header that does not fit its size, a null
 * pointer). ovSpectreTo3Stim writes x[i], y[i], z[i] for every sample index
 * i = (nm - first) / step between 380 and 780 nm. */
OVCHROMA_API int ovSpectreToXYZ(LabValue* xyz, const SPECTRE* spectre);
OVCHROMA_API int ovSpectreToXYZ2deg(LabValue* xyz, const SPECTRE* spectre);
OVCHROMA_API int ovSpectreTo3Stim(double* x, double* y, double* z, const SPECTRE* spectre);
OVCHROMA_API int ovSpectrumToLab(LabValue* lab, const SpectrumRef* spectrum);

/* Monitor model. ovSetMonitor changes nothing when an index is outside its
 * table. ovTemp2WhitePoint writes x, y of the daylight locus (4000 to 25000
 * K); ovWhitePoint2Temp answers 5000 to 9400 K in 100 K steps, or 0. */
OVCHROMA_API void ovSetMonitor(MonitorProfile* profile, int phosphorSet, int whitePoint);
OVCHROMA_API int ovTemp2WhitePoint(double* xy, double kelvin);
OVCHROMA_API double ovWhitePoint2Temp(const double* xy);
OVCHROMA_API uint32_t ovLabToRGB(const LabValue* lab, const MonitorProfile* profile, const GammaValues* gamma,
                                 int* outOfGamut);
OVCHROMA_API uint32_t ovXYZToRGB(const LabValue* xyz, const MonitorProfile* profile, const GammaValues* gamma,
                                 int* outOfGamut);
/* An entry that cannot be shown gets 0xFFFFFFFF. */
OVCHROMA_API int ovLabListToRGB(int count, const LabValue* labs, uint32_t* rgbs, const MonitorProfile* profile,
                                const GammaValues* gamma);
OVCHROMA_API void ovRGBToLab(LabValue* lab, uint32_t rgb, const MonitorProfile* profile, const GammaValues* gamma);

/* Calibration in the registry, HKLM "Software\Olvaro\Chromavel". */
OVCHROMA_API int ovReadRegister(MonitorProfile* profile, GammaValues* gamma);
OVCHROMA_API int ovWriteRegister(const MonitorProfile* profile, const GammaValues* gamma);
/* The calibration dialog. parent: the owner QWidget*, or null. Needs a
 * QApplication and the user-interface thread; 1 when confirmed with OK. */
OVCHROMA_API int ovShowGammaDlg(int flags, void* parent, GammaValues* gamma, MonitorProfile* profile,
                                int languageId);

/* Row-major matrix helpers. */
OVCHROMA_API int MatMultiply(double* out, const double* a, int colsA, int rowsA, const double* b, int colsB,
                             int rowsB);
OVCHROMA_API void MatTranspose(double* out, const double* in, int n);
OVCHROMA_API void MatMinor(double* out, const double* in, int n, int row, int column);
OVCHROMA_API double MatDeterminant(const double* in, int n);
OVCHROMA_API int MatInverse(double* out, const double* in, int n, int m);

#ifdef __cplusplus
}
#endif

#endif /* OVCHROMA_H */
