// What the editor passes to an element's Drag: the kind of drag and the measures it spans (the
// measures of the dragged line staff, in order).
#pragma once

#include <vector>

class CMeasure;

struct CDragDescriptor {
    enum Kind {
        KIND_HORIZONTAL = 1,   // the element moves along its measure
        KIND_SYMBOL = 7,       // a symbol moves with a new placement word, possibly to another measure
        KIND_MEASURE = 8,      // the first measure's vertical position follows the drag
    };
    int kind = 0;
    std::vector<CMeasure*> measures;
};
