#include "till/printing/preview_printer.h"

namespace tolvu {

PrintResult PreviewPrinter::print(const PrintDocument &document) {
    documents_.append(document);
    // a copy: the hook may install another one while it runs
    if (const Hook hook = onPrint_) hook(document);
    return PrintResult{true, QString()};
}

}  // namespace tolvu
