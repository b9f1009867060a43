/*
 * Keeps the progress behind one mutex; addProgress tests and adds under a single lock, so steps
 * from parallel upload workers neither get lost nor overwrite a failure.
 */
#include "processing/flat_field_correction.h"

FlatfieldCorrectBase::FlatfieldCorrectBase(QorZELTCamera_p* ownerCamera) : camera(ownerCamera) {}

void FlatfieldCorrectBase::setProgress(float value) {
    std::lock_guard lock(progressMutex);
    progress = value;
}

float FlatfieldCorrectBase::readProgress() const {
    std::lock_guard lock(progressMutex);
    return progress;
}

void FlatfieldCorrectBase::addProgress(float step) {
    std::lock_guard lock(progressMutex);
    if (progress < 0.0F) return;
    if (progress + step < 100.0F) progress += step;
}
