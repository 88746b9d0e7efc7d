// The Levenberg–Marquardt iteration: trial steps, damping, acceptance and convergence.
#include "regression/Fit.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "regression/FitNormalSystem.h"
#include "regression/FitPasses.h"
#include "regression/FitTexts.h"
#include "regression/LSSolution.h"
#include "regression/RankCheck.h"
#include "support/FpFault.h"
#include "support/NumberFormat.h"
#include "support/Prompter.h"

namespace curvalon::fit_detail {

TFitOutcome marquardt(TFitState& s, TFitListener* listener, TShownPoint& shown) {
    TFitOutcome out;
    s.isRegressOK = false;
    const int NS = s.NS, NP = s.NP, NC = s.NC;
    const std::size_t n = static_cast<std::size_t>(NS);
    TModelEvaluator ev(s);
    s.Rsdl.resize(n);
    s.NScal = NS;
    TFitSums sumsCur, sumsTrial;
    // Whether those sums have been formed (always when each step is shown; otherwise for a
    // trial that ends the fit when accepted, whose pass forms them anyway).
    bool sumsCurFormed = false, sumsTrialFormed = false;
    const bool kernels = !s.isAutoDerivative && ev.ClosedFormDerivs();
    const bool sumsEachStep = listener != nullptr;
    const TRowWeights W(s);
    // The derivative formulas of the user's equation share their subexpressions with it, and
    // the closed-form derivatives of a catalogue model start from the kernels its values are
    // formed with: the Jacobian at a point is then formed in the pass that evaluates its
    // residuals, while the block is in cache, and folded into a triangular factor of its own,
    // which an accepted trial hands on to the next iteration (the same numbers as forming it
    // there; a rejected trial wastes it, a trial that ends the fit when accepted does without).
    // Where the one pass cannot be taken, or a derivative faults, the next iteration forms its
    // Jacobian as ever and reports what it finds.
    const bool speculate = !s.isAutoDerivative && (kernels || s.idEq >= kUserEquationIdForFit);
    auto badStart = [&] {
        prompter().message(MsgKind::Information, fit_text::kBadStart);
        out.reason = fit_text::kBadStart;
        return out;
    };
    double ssqStart = 0;
    if (!speculate) {
        try {
            ssqStart = residualsAndSums(s, W, ev, s.C.data(), s.Rsdl.data(),
                                        sumsEachStep ? &sumsCur : nullptr);
            sumsCurFormed = sumsEachStep;
        } catch (const std::exception&) {
            return badStart();
        }
    }
    std::vector<double> Cp = s.C;
    for (int k = 0; k < NC; ++k)
        if (k < static_cast<int>(s.ConstChecked.size()) && s.ConstChecked[k]) {
            Cp[k] = s.C[k];
            WriteConstantRow(s, k);
        }

    s.rTrial.resize(n);
    TBigVector& rTrial = s.rTrial;
    std::vector<double> delta(static_cast<std::size_t>(NP), 0.0),
        work(static_cast<std::size_t>(NP)), b2(2 * static_cast<std::size_t>(NP)),
        Jb(static_cast<std::size_t>(NP) * kChunk), rb(kChunk);
    TMatrix M, Ninv = NewMatrix(NP, NP), Rinv = NewMatrix(NP, NP);
    TNormalSystem sys(NP);
    const TMatrix& N = sys.N;
    const TMatrix& R = sys.R;
    const std::vector<double>& rhs = sys.z;
    TJacobian jac(s, ev, kernels);
    double lambda = 0, lambdaC = 0;
    std::string ninvRank;  // JacobianRankText of the Jacobian Ninv comes from
    int it = 0;
    auto withinTolerance = [&](const std::vector<double>& d) {
        for (int v = 0; v < NP; ++v)
            if (!(std::fabs(d[v]) <= s.TolC[s.iv[v]])) return false;
        return true;
    };
    // The step of the damped system at damping l from the current triangular factor, and the
    // rank the solver found (zero: it has said so).
    auto solveStep = [&](double l, std::vector<double>& d) {
        TMatrix A = NewMatrix(2 * NP, NP);
        for (int u = 0; u < NP; ++u) {
            for (int v = u; v < NP; ++v) A[u][v] = R[u][v];
            A[NP + u][u] = std::sqrt(N[u][u] * l);
            b2[u] = rhs[u];
            b2[NP + u] = 0;
        }
        LSDiagnostics diag;
        if (!SolveLeastSquares(2 * NP, NP, A, d, b2, work, &diag)) throw FpError(FpKind::Invalid);
        return diag.rank;
    };
    // The tables of the point reached, as after an accepted step.
    auto showPoint = [&] {
        s.tables.Status2 = std::string(fit_text::kIterations) + FormatInt(it);
        if (sumsCurFormed) {
            shown.pending = false;
            FillGoodnessOfFit(s, NS - NP, &sumsCur);
        } else {
            shown.pending = true;
            shown.C = s.C;
            shown.SSQ = s.SSQ;
        }
        FillMarquardtCoefficients(s, Ninv);
        shown.rankText = ninvRank;
        s.isRegressOK = true;
        if (listener) listener->StepAccepted(s);
    };
    auto converge = [&] {
        s.tables.Status2 += fit_text::kConverged;
        if (listener) listener->StatusChanged(s.tables.Status2);
        out.status = TFitStatus::fsConverged;
        out.iterations = it;
        out.lambda = lambda;
    };
    // A small step taken with damping only says that the damping held it small. Such a fit
    // has converged when the undamped (Gauss–Newton) step at the point reached is within the
    // tolerances too; that step is solved from the next Jacobian, which the iteration needs
    // anyway when it is not.
    // A point is also the minimum when the undamped step from it promises no more decrease of
    // SSQ than rounding can hide: no step can then be told better than none, and the
    // tolerances asked for lie below what the arithmetic (or the accuracy of the
    // finite differences) resolves. That is looked at when a trial step fails.
    bool confirmPending = false;
    std::vector<double> gnStep(static_cast<std::size_t>(NP), 0.0);
    // Whether the current point is the minimum by the undamped step from it: within the
    // tolerances, or promising no more than rounding. Only a Jacobian of full rank says so (a
    // step without components along the directions it cannot see would pass for small), and
    // a step that cannot be formed says nothing.
    double ssqRounding = 0;
    auto atMinimum = [&](const std::vector<double>* undamped) {
        FpGuard local;
        try {
            if (undamped) gnStep = *undamped;
            else if (solveStep(0, gnStep) < NP) return false;
            if (withinTolerance(gnStep)) return true;
            const double gain = fit_detail::NormalGain(R, gnStep, NP);
            return local.test() == FpKind::None && gain <= ssqRounding;
        } catch (const std::exception&) {
            return false;
        }
    };
    double ssqTrial = 0;
    TNormalSystem sysTrial(speculate ? NP : 0);
    bool trialSystem = false, systemReady = false;
    double trialRoundSum = 0, readyRoundSum = 0;
    std::vector<int> ks(s.iv.begin(), s.iv.end());
    // With no listener to show each point, the one pass keeps the residuals of a block only
    // while it folds it: the Jacobian at the next point needs no more than that, and the
    // residuals of the point the fit ends at are formed once, at the end (the same numbers).
    // Where a Jacobian has to be formed on its own after all, they are formed first.
    bool trialResidualsKept = true;
    bool& residualsStale = shown.residualsStale;
    auto residualsWithJacobian = [&](const double* C) {
        double f[kChunk];
        sumsTrial = TFitSums{};
        sumsTrialFormed = sumsEachStep;
        sysTrial.Clear();
        bool formed = true;
        double roundSum = 0;
        ssqTrial = 0;
        trialResidualsKept = sumsEachStep;
        double rBlock[kChunk];
        for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
            const std::size_t cn = std::min(kChunk, n - i0);
            double* const r = trialResidualsKept ? rTrial.data() + i0 : rBlock;
            bool scaled = false;
            if (formed && kernels) {
                double K[kChunk];
                ev.ValuesWithKernel(C, i0, cn, f, K);
                try {
                    ev.Derivs(C, ks.data(), NP, i0, cn, K, -1.0, Jb.data(), kChunk,
                              W.equal ? &W.common : nullptr);
                    scaled = true;
                } catch (const FpError&) {
                    formed = false;
                }
            } else if (formed) {
                formed = ev.ValuesAndDerivsTogether(ks.data(), NP, C, i0, cn, f, Jb.data(), kChunk);
            }
            if (!formed) ev.Values(C, i0, cn, f);
            W.Residuals(s.y.data(), f, i0, cn, r);
            ssqTrial += blockSumOfSquares(r, cn);
            if (sumsEachStep) AddFitSums(s, f, i0, cn, sumsTrial);
            if (!formed) continue;
            // A fault while folding is the next iteration's to report, not the trial's.
            FpGuard foldGuard;
            for (int v = 0; v < NP && !scaled; ++v)
                W.Negate(i0, cn, Jb.data() + static_cast<std::size_t>(v) * kChunk);
            roundSum += W.RoundingSum(r, s.y.data(), i0, cn, rb.data());
            sysTrial.AddBlock(Jb.data(), cn, rb.data());
            if (foldGuard.test() != FpKind::None) formed = false;
        }
        trialRoundSum = roundSum;
        return formed;
    };
    // The trial coefficients C + step and their residuals; false when they cannot be evaluated
    // (an overflow far from the data, a division by zero). last: the fit ends at the trial when
    // it is accepted, and needs no Jacobian there.
    auto evaluateTrial = [&](const std::vector<double>& step, bool last) {
        for (int v = 0; v < NP; ++v) Cp[s.iv[v]] = s.C[s.iv[v]] + step[v];
        ++it;
        bool evaluated = true;
        trialSystem = false;
        FpGuard trialGuard;
        try {
            if (speculate && !last) {
                trialSystem = residualsWithJacobian(Cp.data());
            } else {
                ssqTrial = residualsAndSums(s, W, ev, Cp.data(), rTrial.data(),
                                            sumsEachStep || last ? &sumsTrial : nullptr);
                trialResidualsKept = true;
                sumsTrialFormed = sumsEachStep || last;
            }
        } catch (const std::exception&) {
            evaluated = false;
        }
        if (trialGuard.test() != FpKind::None || !std::isfinite(ssqTrial)) evaluated = false;
        return evaluated;
    };
    // Takes the trial as the new point; false when the stop command ends the fit there.
    auto acceptTrial = [&] {
        for (int v = 0; v < NP; ++v) s.C[s.iv[v]] = Cp[s.iv[v]];
        std::swap(s.Rsdl, rTrial);
        residualsStale = !trialResidualsKept;
        sumsCur = sumsTrial;
        sumsCurFormed = sumsTrialFormed;
        s.SSQ = ssqTrial;
        systemReady = trialSystem;
        if (systemReady) {
            std::swap(sys, sysTrial);
            readyRoundSum = trialRoundSum;
        }
        ++out.accepted;
        if (s.isCalStop) {
            out.status = TFitStatus::fsStopped;
            out.iterations = it;
            out.lambda = lambda;
            out.reason = "stopped";
            return false;
        }
        showPoint();
        return true;
    };
    // At the minimum. With derivative formulas the undamped step is still the best estimate
    // of the rest of the way, so it is taken as the last step when it leaves SSQ within its
    // rounding, as a converging fit takes its last small step; with finite differences it is
    // mostly their noise, and the point stays. Then the fit ends. tried: the undamped step has
    // just been evaluated as the trial.
    auto finish = [&](bool tried, bool evaluated) {
        const bool take = !s.isAutoDerivative;
        if (take && !tried) evaluated = evaluateTrial(gnStep, true);
        if (take && evaluated && ssqTrial <= s.SSQ + ssqRounding) {
            if (!acceptTrial()) return;
        } else if (!s.isRegressOK || out.accepted == 0) {
            showPoint();
        } else {
            s.tables.Status2 = std::string(fit_text::kIterations) + FormatInt(it);
        }
        converge();
    };
    if (speculate) {
        try {
            systemReady = residualsWithJacobian(s.C.data());
        } catch (const std::exception&) {
            return badStart();
        }
        std::swap(s.Rsdl, rTrial);
        residualsStale = !trialResidualsKept;
        sumsCur = sumsTrial;
        sumsCurFormed = sumsTrialFormed;
        ssqStart = ssqTrial;
        if (systemReady) {
            std::swap(sys, sysTrial);
            readyRoundSum = trialRoundSum;
        }
    }
    try {
        FpGuard guard;
        s.SSQ = ssqStart;
        if (!std::isfinite(s.SSQ)) throw FpError(FpKind::Overflow);
        for (;;) {
            double roundSum = readyRoundSum;
            if (!systemReady) {
                sys.Clear();
                roundSum = 0;
                if (residualsStale) {
                    residualsAndSums(s, W, ev, s.C.data(), s.Rsdl.data(), nullptr);
                    residualsStale = false;
                }
            }
            for (std::size_t i0 = 0; i0 < n && !systemReady; i0 += kChunk) {
                const std::size_t cn = std::min(kChunk, n - i0);
                jac.Block(i0, cn, Jb.data());
                roundSum += W.RoundingSum(s.Rsdl.data() + i0, s.y.data(), i0, cn, rb.data());
                sys.AddBlock(Jb.data(), cn, rb.data());
            }
            // What rounding can make of SSQ at this point: each residual is off by a few units
            // in the last place of its scale, and the sum by a few of its own.
            ssqRounding = 2 * fit_detail::kResidualRounding * roundSum + 8 * kEpsilon * s.SSQ;
            bool gnTried = false;
            sys.Finish();
            systemReady = false;
            // Coefficients the Jacobian cannot tell apart here have no standard errors. The
            // damped steps can still move on from such a point, but a fit that ends at one is
            // refused (MarquardtFit), and one that cannot invert its normal matrix here says why.
            const std::string rankNow = JacobianRankText(R, NP, s.iv);
            // N⁻¹ = R⁻¹R⁻ᵀ from the triangular factor, which does not square the condition of
            // the Jacobian as inverting N would; a factor with a zero on its diagonal is
            // singular, and the inversion of N says so as ever.
            if (!InvertTriangular(R, Rinv, NP)) {
                M = NewMatrix(NP, 2 * NP);
                for (int u = 0; u < NP; ++u)
                    for (int v = 0; v < NP; ++v) M[u][v] = N[u][v];
                try {
                    InvertMatrix(M, NP);
                } catch (const FpError&) {
                    if (rankNow.empty()) throw;
                    prompter().message(MsgKind::Error, rankNow);
                    ClearResultTables(s);
                    s.isRegressOK = false;
                    out.status = TFitStatus::fsFailed;
                    out.iterations = it;
                    out.lambda = lambda;
                    out.reason = rankNow;
                    return out;
                }
                for (int u = 0; u < NP; ++u)
                    for (int v = 0; v < NP; ++v) Ninv[u][v] = M[u][NP + v];
            } else {
                for (int u = 0; u < NP; ++u)
                    for (int v = u; v < NP; ++v) {
                        double a = 0;
                        for (int k = v; k < NP; ++k) a += Rinv[u][k] * Rinv[v][k];
                        Ninv[u][v] = Ninv[v][u] = a;
                    }
            }
            ninvRank = rankNow;
            // The cut-off λ in the units the damping rows use (λ·N_vv): one over the trace of
            // the inverse of the normal matrix scaled to a unit diagonal. It stays positive for
            // a Jacobian too close to singular for that trace to be formed, so that a rejected
            // step always raises λ.
            {
                FpGuard local;
                double trace = 0;
                for (int u = 0; u < NP; ++u) trace += Ninv[u][u] * N[u][u];
                lambdaC = 1 / trace;
                if (local.test() != FpKind::None || !(lambdaC >= kEpsilon)) lambdaC = kEpsilon;
            }
            guard.check();

            if (confirmPending) {
                confirmPending = false;
                if (atMinimum(nullptr)) {
                    finish(false, false);
                    guard.check();
                    return out;
                }
                if (it > s.itmax) {
                    out.status = TFitStatus::fsIterationLimit;
                    out.reason = "iteration limit";
                    return out;
                }
            }

            double ratio = 0, lambdaStep = 0;
            for (;;) {
                const int rankStep = solveStep(lambda, delta);
                if (rankStep == 0) {
                    // The solver has said so; a zero step would only fail further on.
                    out.status = TFitStatus::fsFailed;
                    out.iterations = it;
                    out.lambda = lambda;
                    out.reason = "rank-zero damped system";
                    return out;
                }
                lambdaStep = lambda;
                bool evaluated = evaluateTrial(delta, lambda == 0 && withinTolerance(delta));
                // Predicted change of the sum of squares for the linearised model: the
                // damping rows add λ·N_vv·δ_v² to the normal equations' diagonal. A step too
                // large for the prediction to be formed is a rejected one as well.
                {
                    FpGuard ratioGuard;
                    const double P = fit_detail::PredictedChange(R, N, delta, lambda, NP);
                    if (evaluated && std::isfinite(P)) {
                        const double change = ssqTrial - s.SSQ;
                        // No predicted and no actual change (a zero step) agree perfectly.
                        ratio = P == 0 ? (change == 0 ? 1.0 : (change < 0 ? INFINITY : -INFINITY))
                                       : change / P;
                    } else {
                        evaluated = false;
                        ratio = -INFINITY;
                    }
                }
                if (evaluated && ssqTrial <= s.SSQ) break;
                if (!gnTried) {
                    gnTried = true;
                    const bool undamped = lambdaStep == 0 && rankStep == NP;
                    if (atMinimum(undamped ? &delta : nullptr)) {
                        finish(undamped, evaluated);
                        guard.check();
                        return out;
                    }
                }
                const double nu = std::max(std::min(2 - ratio, 10.0), 2.0);
                lambda = lambda == 0 ? lambdaC : nu * lambda;
                if (lambda >= s.ramdamx) {
                    prompter().message(MsgKind::Warning, fit_text::kLambdaLimit);
                    out.status = TFitStatus::fsLambdaLimit;
                    out.iterations = it;
                    out.lambda = lambda;
                    out.reason = fit_text::kLambdaLimit;
                    return out;
                }
            }
            if (!acceptTrial()) return out;
            guard.check();

            if (ratio >= 0.75) {
                lambda = lambda / 2;
                if (lambda < lambdaC) lambda = 0;
            } else if (ratio <= 0.25) {
                const double nu = std::max(std::min(2 - ratio, 10.0), 2.0);
                lambda = lambda == 0 ? lambdaC : nu * lambda;
            }
            guard.check();
            out.iterations = it;
            out.lambda = lambda;
            const bool small = withinTolerance(delta);
            if (small && lambdaStep == 0) {
                converge();
                return out;
            }
            // λ raised after an accepted step is held to its limit as after a rejected one: a
            // fit does not go on for hundreds of iterations at a damping that moves nothing
            // (damped steps within the tolerances that the undamped step never confirms).
            if (lambda >= s.ramdamx) {
                prompter().message(MsgKind::Warning, fit_text::kLambdaLimit);
                out.status = TFitStatus::fsLambdaLimit;
                out.reason = fit_text::kLambdaLimit;
                return out;
            }
            if (small) {
                confirmPending = true;
                continue;
            }
            if (it > s.itmax) {
                out.status = TFitStatus::fsIterationLimit;
                out.reason = "iteration limit";
                return out;
            }
        }
    } catch (const std::exception& e) {
        prompter().message(MsgKind::Error, fit_text::kCalcFailed);
        out.status = TFitStatus::fsFailed;
        out.iterations = it;
        out.lambda = lambda;
        out.reason = std::string(fit_text::kCalcFailed) + " (" + e.what() + ")";
        return out;
    }
}

}  // namespace curvalon::fit_detail
