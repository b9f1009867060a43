#pragma once

// The private camera object behind each QorZELTCamera. For now it knows its owner; the station
// list, the image ring, the hand-over members and the callback slots join it as those parts are
// built.

class QorZELTCamera;

class QorZELTCamera_p {
public:
    explicit QorZELTCamera_p(QorZELTCamera* owner);
    ~QorZELTCamera_p();
    QorZELTCamera_p(const QorZELTCamera_p&) = delete;
    QorZELTCamera_p& operator=(const QorZELTCamera_p&) = delete;

    // The camera that owns this object (handed to user callbacks).
    QorZELTCamera* owner;
};
