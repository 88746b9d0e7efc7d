// Writes the files an installed program copies into a user's folder on first start: Default.gft
// with the look the charts start with, and Equation.txt with the registry's default entry.
// Usage: curvalon-write-defaults FOLDER
#include <QApplication>
#include <cstdio>
#include <qcustomplot.h>
#include <string>

#include "charts/ChartLookAdapter.h"
#include "charts/Charts.h"
#include "files/GraphFormatFile.h"
#include "formula/EquTexts.h"
#include "formula/EquationRegistry.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: curvalon-write-defaults FOLDER\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string folder = argv[1];
    QCustomPlot scatter, residual, qq;
    curvalon::ChartSet charts(&scatter, &residual, &qq);
    std::string error;
    if (!curvalon::WriteGraphFormat(folder + "/Default.gft", curvalon::TakeGraphFormat(charts),
                                    &error)) {
        std::fprintf(stderr, "curvalon-write-defaults: %s\n", error.c_str());
        return 1;
    }
    curvalon::EquationRegistry registry;
    registry.SetDefault();
    if (!registry.Save(folder + "/" + curvalon::equ_text::kRegistryFileName, &error)) {
        std::fprintf(stderr, "curvalon-write-defaults: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
