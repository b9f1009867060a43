#include "interface/qor_zelt_ctrl_private.h"

QorZELTCamera_p::QorZELTCamera_p(QorZELTCamera* ownerCamera) : owner(ownerCamera) {}

QorZELTCamera_p::~QorZELTCamera_p() {
    // The stations go first: they point into the frame mutex and condition declared after them.
    stations.clear();
}
