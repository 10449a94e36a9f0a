#include "score/spanning/SpanningKinds.h"

void RegisterSpanningKinds(QsnCreatorMap& creators)
{
    // One call per group of kinds, each defined beside its kinds.
    (void)creators;
    RegisterPedalOssiaKinds(creators);
}
